#include "fsutil/finder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_file_system.h"

namespace tarn::fsutil {
namespace {

using fakes::FakeFileSystem;
using fakes::utf16;
using fakes::utf8;

struct Seen {
  std::string name;
  bool dots;
  bool directory;
  std::string path;
  bool operator==(const Seen&) const = default;
};

// Runs the loop every user of the finder runs and returns what it inspected.
std::vector<Seen> enumerate(PatternFinder& finder) {
  std::vector<Seen> seen;
  std::u16string path;
  bool more;
  do {
    more = finder.find_next();
    finder.file_path(path);
    seen.push_back({utf8(finder.file_name()), finder.is_dots(),
                    finder.matches_mask(kAttributeDirectory), utf8(path)});
  } while (more);
  return seen;
}

class Finder : public testing::Test {
 protected:
  void SetUp() override {
    fs.add_file("C:\\work\\d\\b.txt");
    fs.add_file("C:\\work\\d\\a");
    fs.add_directory("C:\\work\\d\\sub");
  }
  bool find(const std::string& pattern) { return finder.find_file(utf16(pattern).c_str()); }

  FakeFileSystem paths;
  fakes::FakeTree& fs = paths.tree;
  PatternFinder finder{paths};
};

TEST_F(Finder, InspectsEveryEntryOnceInListingOrder) {
  ASSERT_TRUE(find("C:\\work\\d\\*.*"));
  const std::vector<Seen> expected = {
      {".", true, true, "C:\\work\\d\\."},           {"..", true, true, "C:\\work\\d\\.."},
      {"b.txt", false, false, "C:\\work\\d\\b.txt"}, {"a", false, false, "C:\\work\\d\\a"},
      {"sub", false, true, "C:\\work\\d\\sub"},
  };
  EXPECT_EQ(enumerate(finder), expected);
}

TEST_F(Finder, RelativeAndSlashedPatternsGiveAbsoluteBackslashedPaths) {
  for (const char* pattern : {"d\\*.txt", "C:/work/d/*.txt", "C:d\\*.txt", "..\\work\\d\\*.txt"}) {
    ASSERT_TRUE(find(pattern)) << pattern;
    const std::vector<Seen> expected = {{"b.txt", false, false, "C:\\work\\d\\b.txt"}};
    EXPECT_EQ(enumerate(finder), expected) << pattern;
  }
}

TEST_F(Finder, SingleEntriesAndTheDriveRoot) {
  ASSERT_TRUE(find("C:\\work\\d\\a"));
  EXPECT_EQ(enumerate(finder), (std::vector<Seen>{{"a", false, false, "C:\\work\\d\\a"}}));

  ASSERT_TRUE(find("C:\\work"));  // a directory named without wildcards
  EXPECT_EQ(enumerate(finder), (std::vector<Seen>{{"work", false, true, "C:\\work"}}));

  // The folder is "C:\\", and the name follows it. A drive root lists no dots.
  ASSERT_TRUE(find("C:\\*.*"));
  EXPECT_EQ(enumerate(finder), (std::vector<Seen>{{"work", false, true, "C:\\work"}}));
}

// The folder is known before any search starts (DelFile opens it in between), and only a
// resolved pattern starts a search, once.
TEST_F(Finder, ResolvesTheFolderBeforeTheSearchAndStartsItOnce) {
  EXPECT_FALSE(finder.start()) << "nothing resolved";
  ASSERT_TRUE(finder.resolve(u"d\\*.txt"));
  EXPECT_EQ(utf8(finder.folder()), "C:\\work\\d\\");
  EXPECT_TRUE(fs.calls({"FindFirstFile"}).empty());
  EXPECT_TRUE(finder.start());
  EXPECT_FALSE(finder.start()) << "a second search would leave the first open";
  EXPECT_EQ(fs.calls({"FindFirstFile"}).size(), 1u);
  finder.close();
  EXPECT_EQ(fs.open_searches(), 0u);
}

TEST_F(Finder, FailedSearchLeavesNoEntryAndKeepsTheError) {
  EXPECT_FALSE(find("C:\\work\\d\\*.none"));
  EXPECT_EQ(fs.last_error(), kErrorFileNotFound);
  EXPECT_FALSE(finder.find_next());
  EXPECT_FALSE(finder.is_dots());
  EXPECT_FALSE(finder.matches_mask(~0u));
  EXPECT_EQ(finder.file_name(), u"");

  fs.fail("FindFirstFile", "C:\\work\\d\\*.*", kErrorAccessDenied);
  EXPECT_FALSE(find("C:\\work\\d\\*.*"));
  EXPECT_EQ(fs.last_error(), kErrorAccessDenied);
  EXPECT_EQ(fs.open_searches(), 0u);
}

TEST_F(Finder, FromTheCodePageRefusesPatternsAndFullPathsOfMaxPathBytes) {
  PatternFinder ansi(paths, Edge::kCodePage);
  const auto find_ansi = [&](const std::string& pattern) {
    return ansi.find_file(utf16(pattern).c_str());
  };
  const std::string long_name(250, 'n');
  fs.add_file("C:\\work\\" + long_name + "\\f");

  // 260 bytes: refused before the platform is asked.
  const std::string too_long = "C:\\work\\" + long_name + "\\f";
  ASSERT_EQ(too_long.size(), 260u);
  EXPECT_FALSE(find_ansi(too_long));
  EXPECT_EQ(fs.last_error(), kErrorInvalidName);
  EXPECT_TRUE(fs.calls({"FindFirstFile"}).empty());
  EXPECT_TRUE(find(too_long)) << "tarnw.dll's paths go on to the long limit";

  // A relative pattern that fits, whose full path does not: refused before a search starts, so
  // none is left open.
  const std::string relative = long_name + "\\f";
  EXPECT_FALSE(find_ansi(relative));
  EXPECT_EQ(fs.last_error(), kErrorInvalidName);
  EXPECT_EQ(fs.calls({"FindFirstFile"}).size(), 1u)
      << "only tarnw.dll's search of the long pattern ran";
  EXPECT_FALSE(ansi.find_next());

  // Measured in the code page's bytes: 130 characters of two bytes each are too many.
  paths.code_page = "CP936";
  std::string wide_name;
  for (int i = 0; i < 130; ++i) wide_name += "\xE4\xB8\xAD";  // U+4E2D, two bytes in CP936
  fs.add_file("C:\\" + wide_name);
  EXPECT_FALSE(find_ansi("C:\\" + wide_name));
  EXPECT_EQ(fs.last_error(), kErrorInvalidName);
  EXPECT_FALSE(find_ansi("C:\\" + wide_name.substr(0, 3 * 128)));  // 259 bytes: asked, not found
  EXPECT_EQ(fs.last_error(), kErrorFileNotFound);
}

TEST_F(Finder, ClosesBeforeSearchingAgainAndStaysOnTheLastEntry) {
  {
    PatternFinder scoped(paths);
    ASSERT_TRUE(scoped.find_file(u"C:\\work\\d\\a"));
    ASSERT_TRUE(scoped.find_file(u"C:\\work\\d\\*.txt"));
    EXPECT_EQ(fs.open_searches(), 1u);
    EXPECT_FALSE(scoped.find_next());
    EXPECT_FALSE(scoped.find_next());
    EXPECT_EQ(scoped.file_name(), u"b.txt");
    EXPECT_EQ(fs.calls({"FindNextFile"}).size(), 1u) << "asked again after the end";
  }
  EXPECT_EQ(fs.open_searches(), 0u);
  EXPECT_EQ(fs.calls({"FindClose"}).size(), 2u);
}

TEST_F(Finder, FetchErrorEndsTheListingQuietly) {
  fs.end_listing_after("C:\\work\\d", 3);
  ASSERT_TRUE(find("C:\\work\\d\\*.*"));
  EXPECT_EQ(enumerate(finder).back().name, "b.txt");
}

}  // namespace
}  // namespace tarn::fsutil
