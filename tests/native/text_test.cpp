// The path rules, over UTF-16 paths. A double-byte character whose second byte is 0x5C reaches
// them as one code unit: the code page edge's tests cover that conversion.
#include <gtest/gtest.h>

#include <string>

#include "text/path.h"

namespace tarn::text {
namespace {

TEST(DropTrailingBackslash, RemovesOneBackslashOnly) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"C:\\a\\", u"C:\\a"},         {u"C:\\a\\\\", u"C:\\a\\"},
      {u"C:\\a/", u"C:\\a/"},         {u"", u""},
      {u"C:\\\x8868", u"C:\\\x8868"},
  };
  for (const auto& [given, expected] : cases) {
    std::u16string path = given;
    drop_trailing_backslash(path);
    EXPECT_EQ(path, expected);
  }
}

TEST(PathSplitting, ParentAndFinderRoot) {
  EXPECT_EQ(parent_directory(u"C:\\a\\b"), u"C:\\a");
  EXPECT_EQ(parent_directory(u"a"), u"");
  EXPECT_EQ(parent_directory(u"C:/x/y"), u"") << "forward slashes separate no levels";

  EXPECT_EQ(finder_root(u"C:\\work\\*.txt"), u"C:\\work");
  EXPECT_EQ(finder_root(u"C:\\*.*"), u"C:");
  EXPECT_EQ(finder_root(u"C:\\a/b"), u"C:\\a");
  EXPECT_EQ(finder_root(u"nothing"), u"nothing");

  EXPECT_TRUE(ends_with_separator(u"C:/"));
  EXPECT_FALSE(ends_with_separator(u"C:\\d\\\x8868"));
}

TEST(NamesRoot, DrivesAndSharesButNoDirectoryOnThem) {
  for (const char16_t* root :
       {u"", u"\\", u"/", u"C:", u"c:\\", u"C:/", u"C:\\\\", u"\\\\server", u"\\\\server\\share",
        u"\\\\server\\share\\", u"//server/share/", u"\\\\?\\C:\\", u"\\\\.\\C:",
        u"\\\\?\\UNC\\server\\share", u"\\\\server\\\x8868"}) {
    EXPECT_TRUE(names_root(root));
  }
  for (const char16_t* directory :
       {u"C:\\a", u"C:a", u"\\a", u"a", u"\\\\server\\share\\a", u"\\\\?\\C:\\a",
        u"\\\\?\\UNC\\server\\share\\a", u"\\\\server\\\x8868\\a"}) {
    EXPECT_FALSE(names_root(directory));
  }
}

}  // namespace
}  // namespace tarn::text
