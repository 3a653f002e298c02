// The file utilities on UTF-16 paths: the same walks as ANSI over the long "\\?\" form, with
// names that hold characters of every plane and a code unit (U+5C5C) whose bytes are both 0x5C.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "fsutil/long_path.h"
#include "fsutil/utf16_edge.h"
#include "path/path.h"

namespace tarn::fsutil {
namespace {

using fakes::FakeFileSystem;
using fakes::utf16;
using fakes::utf8;
using Calls = std::vector<std::string>;
using Paths = std::vector<std::string>;

// Cyrillic, Chinese, an emoji (a surrogate pair) and U+5C5C, which a byte-wise separator test
// would take for two backslashes.
const std::string kCyrillic = "Папка";
const std::string kChinese = "文件夹";
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600
const std::string kUnit5C5C = "\xE5\xB1\x9C";   // U+5C5C

Calls calls_named(const FakeFileSystem& fs, std::string_view name) {
  Calls chosen;
  for (const std::string& call : fs.calls()) {
    if (call.starts_with(std::string(name) + " ")) chosen.push_back(call);
  }
  return chosen;
}

TEST(WideText, CodeUnitsAreTestedWhole) {
  const std::u16string path = u"C:\\a\x5C5C";
  EXPECT_FALSE(path::ends_with_backslash(path));
  EXPECT_EQ(path::last_backslash(path), 2u);
  EXPECT_EQ(path::parent_directory(u"C:\\a\x5C5C\\b"), path);
  EXPECT_EQ(path::pattern_folder(u"C:\\\xD83D\xDE00/*"), u"C:\\\xD83D\xDE00\\");
  std::u16string trailing = path + u"\\";
  path::drop_trailing_backslash(trailing);
  EXPECT_EQ(trailing, path);
  EXPECT_TRUE(path::names_root(u"\\\\?\\UNC\\server\\share\\"));
  EXPECT_FALSE(path::names_root(u"\\\\?\\C:\\\x5C5C"));
}

TEST(WideText, RootLengthOfEachForm) {
  const std::pair<std::u16string, std::size_t> cases[] = {
      {u"C:\\a\\b", 3},
      {u"\\\\?\\C:\\a", 7},
      {u"\\\\?\\C:", 6},
      {u"\\\\?\\unc\\s\\h\\a", 12},
      {u"\\\\?\\UNC\\s\\h", 11},
      {u"\\\\s\\h\\a", 6},
      {u"\\\\.\\D:\\a", 7},
      {u"a\\b", 0},
      {u"\\\\?\\Volume{x}\\a", 0},
  };
  for (const auto& [path, length] : cases) EXPECT_EQ(path::root_length(path), length) << utf8(path);
}

TEST(LongPath, EveryFormBecomesAbsoluteWithTheLongPrefixAndTurnsBack) {
  FakeFileSystem fs;
  struct Case {
    std::u16string given, long_form, turned_back;
  };
  const Case cases[] = {
      {u"C:\\a\\b", u"\\\\?\\C:\\a\\b", u"C:\\a\\b"},
      {u"rel\\x\\", u"\\\\?\\C:\\work\\rel\\x\\", u"C:\\work\\rel\\x\\"},
      {u"C:/a/./b/../c", u"\\\\?\\C:\\a\\c", u"C:\\a\\c"},
      {u"\\rooted", u"\\\\?\\C:\\rooted", u"C:\\rooted"},
      {u"\\\\server\\share\\d", u"\\\\?\\UNC\\server\\share\\d", u"\\\\server\\share\\d"},
      // Taken verbatim: the caller chose the long form.
      {u"\\\\?\\C:\\as\\..\\given", u"\\\\?\\C:\\as\\..\\given", u"C:\\as\\..\\given"},
  };
  for (const Case& c : cases) {
    const auto result = long_path(fs, c.given.c_str());
    ASSERT_TRUE(result) << utf8(c.given);
    EXPECT_EQ(*result, c.long_form) << utf8(c.given);
    std::u16string back = *result;
    path::drop_long_prefix(back);
    EXPECT_EQ(back, c.turned_back) << utf8(c.given);
  }
  EXPECT_FALSE(long_path(fs, u""));
  EXPECT_FALSE(long_path(fs, nullptr));
  EXPECT_FALSE(long_path(fs, std::u16string(kMaxLongPath, u'a').c_str()));
}

// A tree past MAX_PATH whose names hold every kind of character the test cares about.
class WideWalks : public testing::Test {
 protected:
  WideWalks() {
    for (int i = 0; i < 24; ++i)
      deep += "\\" + kCyrillic + kChinese + kEmoji + kUnit5C5C + "-" + std::to_string(i);
  }
  std::u16string wide(const std::string& path) const { return utf16(path); }

  FakeFileSystem fs;
  std::string deep = "C:\\work\\t";
};

TEST_F(WideWalks, CreateDirMakesEveryLevelPastMaxPathInLongForm) {
  ASSERT_GT(wide(deep).size(), 300u);
  EXPECT_EQ(create_dir_w(fs, wide("t\\" + kUnit5C5C + "\\").c_str()), 0);
  EXPECT_EQ(
      fs.tree.calls({"create_directory_at"}),
      (Calls{"create_directory_at C:\\work\\t", "create_directory_at C:\\work\\t\\" + kUnit5C5C}))
      << "U+5C5C is one name, not two separators";
  EXPECT_EQ(create_dir_w(fs, wide(deep).c_str()), 0);
  EXPECT_TRUE(fs.tree.exists(deep));
  EXPECT_EQ(fs.tree.calls({"create_directory_at"}).size(), 26u);
  for (const std::string& call : fs.calls()) {
    if (call.starts_with("GetFullPathName")) continue;
    EXPECT_TRUE(call.find(" \\\\?\\C:\\") != std::string::npos) << call;
  }
}

TEST_F(WideWalks, CreateDirTestsTheRootAndNeverCreatesIt) {
  fs.tree.add_directory("\\\\server\\share");
  EXPECT_EQ(create_dir_w(fs, u"\\\\server\\share\\new\\er"), 0);
  EXPECT_TRUE(fs.tree.exists("\\\\server\\share\\new\\er"));
  EXPECT_EQ(fs.tree.calls({"create_directory_at"}).front(),
            "create_directory_at \\\\server\\share\\new");
  EXPECT_EQ(create_dir_w(fs, u"C:\\"), 0);
  EXPECT_EQ(create_dir_w(fs, u"Q:\\a"), -1);
  EXPECT_EQ(create_dir_w(fs, u"Q:\\"), -1) << "a drive that is not there";
  EXPECT_EQ(create_dir_w(fs, u""), 0);
  EXPECT_EQ(create_dir_w(fs, nullptr), 0);
  for (const std::string& call : fs.tree.calls({"create_directory_at"})) {
    EXPECT_EQ(call.find("Q:"), std::string::npos) << call;
  }
}

TEST_F(WideWalks, ListDeleteFilesAndRemoveTheTreeLeavingTheSibling) {
  fs.tree.add_directory(deep);
  fs.tree.add_file(deep + "\\" + kEmoji + ".txt", kAttributeReadOnly);
  fs.tree.add_file("C:\\work\\t\\" + kChinese + kUnit5C5C);
  fs.tree.add_file("C:\\work\\t\\" + kCyrillic + ".dat", kAttributeHidden);
  fs.tree.add_file("C:\\work\\t-sibling\\" + kEmoji);
  fs.tree.add_directory_link("C:\\work\\t\\link", "C:\\work\\t-sibling");

  char16_t buffers[3][64];
  char16_t* pointers[] = {buffers[0], buffers[1], buffers[2]};
  EXPECT_EQ(get_dir_files_w(fs, u"t\\*.*", pointers, 3, 64), 2);
  EXPECT_EQ(utf8(buffers[0]), "C:\\work\\t\\" + kChinese + kUnit5C5C);
  EXPECT_EQ(utf8(buffers[1]), "C:\\work\\t\\" + kCyrillic + ".dat");
  const std::u16string long_pattern = u"\\\\?\\C:\\work\\t\\*.*";
  EXPECT_EQ(get_dir_files_w(fs, long_pattern.c_str(), pointers, 3, 64), 2);
  EXPECT_EQ(utf8(buffers[0]), "\\\\?\\C:\\work\\t\\" + kChinese + kUnit5C5C)
      << "the form the caller wrote";

  EXPECT_EQ(del_file_w(fs, wide(deep + "\\*.txt").c_str()), 0);
  EXPECT_FALSE(fs.tree.exists(deep + "\\" + kEmoji + ".txt"));
  EXPECT_EQ(del_dir_w(fs, u"t\\"), 0);
  EXPECT_EQ(fs.tree.paths_under("C:\\work\\t"), Paths{});
  EXPECT_EQ(fs.tree.paths_under("C:\\work\\t-sibling"),
            (Paths{"C:\\work\\t-sibling", "C:\\work\\t-sibling\\" + kEmoji}));
}

TEST_F(WideWalks, RelativePathIsResolvedOnceAtTheStart) {
  fs.tree.add_file("C:\\work\\t\\a\\f");
  fs.tree.add_file("C:\\work\\t\\b\\g");
  fs.tree.add_directory("C:\\elsewhere\\t\\a");
  // The current directory changes while the walk runs; the walk stays where it began.
  fs.tree.when("delete_node C:\\work\\t\\a\\f",
               [this] { fs.tree.set_current_directory("C:\\elsewhere"); });
  EXPECT_EQ(del_dir_w(fs, u"t"), 0);
  EXPECT_FALSE(fs.tree.exists("C:\\work\\t"));
  EXPECT_TRUE(fs.tree.exists("C:\\elsewhere\\t\\a"));
  EXPECT_EQ(calls_named(fs, "GetFullPathName").front(), "GetFullPathName t");
}

TEST_F(WideWalks, DelDirRefusesRootsInEveryForm) {
  fs.tree.add_directory("\\\\server\\share\\d");
  for (const char16_t* root :
       {u"C:\\", u"C:", u"\\", u"..\\..", u"\\\\?\\C:\\", u"\\\\server\\share\\",
        u"\\\\?\\UNC\\server\\share", u"", static_cast<const char16_t*>(nullptr)}) {
    EXPECT_EQ(del_dir_w(fs, root), -2) << (root ? utf8(root) : "null");
  }
  EXPECT_TRUE(fs.tree.exists("C:\\work"));
  EXPECT_TRUE(fs.tree.exists("\\\\server\\share\\d"));
  EXPECT_TRUE(fs.tree.calls({"delete_node", "set_attributes_of", "CreateFile"}).empty());
  EXPECT_EQ(del_file_w(fs, u""), -1);
  EXPECT_EQ(del_file_w(fs, nullptr), -1);
}

// A long path of short names makes a tree thousands of levels deep. The walk keeps its levels on
// the heap: 3,000 levels go on a thread with 512 KiB of stack, where a call per level (some
// 700 bytes each) would overrun it.
TEST_F(WideWalks, TreeThousandsOfLevelsDeepNeedsNoDeepStack) {
  std::string path = "C:\\work\\t";
  for (int level = 0; level < 3000; ++level) path += "\\" + kUnit5C5C;
  fs.tree.add_file(path + "\\" + kEmoji);
  ASSERT_GT(utf16(path).size(), 6000u);

  struct Run {
    FakeFileSystem* fs;
    std::int32_t result = 1;
  } run{&fs};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 512 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* context) -> void* {
                  auto& run = *static_cast<Run*>(context);
                  run.result = del_dir_w(*run.fs, u"t");
                  return nullptr;
                },
                &run),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(run.result, 0);
  EXPECT_FALSE(fs.tree.exists("C:\\work\\t"));
  EXPECT_EQ(fs.tree.open_handles(), 0u);
}

// Buffers with a guard zone after the room the listing is told of: nothing may land there.
class BoundedListing : public WideWalks {
 protected:
  static constexpr int kChars = 24;
  BoundedListing() {
    for (auto& buffer : buffers) std::fill(std::begin(buffer), std::end(buffer), u'#');
    for (auto& buffer : buffers) pointers.push_back(buffer);
  }
  bool untouched(int n, int from = 0) const {
    return std::all_of(buffers[n] + from, std::end(buffers[n]),
                       [](char16_t c) { return c == u'#'; });
  }
  char16_t buffers[4][kChars + 8];
  std::vector<char16_t*> pointers;
};

TEST_F(BoundedListing, TooFewBuffersStillCountEveryFile) {
  for (const char* name : {"a", "b", "c", "d"})
    fs.tree.add_file(std::string("C:\\work\\t\\") + name);
  EXPECT_EQ(get_dir_files_w(fs, u"t\\*", pointers.data(), 2, kChars), 4);
  EXPECT_EQ(utf8(buffers[1]), "C:\\work\\t\\b");
  EXPECT_TRUE(untouched(2) && untouched(3));
  EXPECT_EQ(get_dir_files_w(fs, u"t\\*", nullptr, 0, 0), 4) << "counting only";
  EXPECT_EQ(get_dir_files_w(fs, u"t\\*", pointers.data(), -1, kChars), 4);
  EXPECT_EQ(get_dir_files_w(fs, u"t\\*", pointers.data(), 4, 0), 4);
  EXPECT_TRUE(untouched(2) && untouched(3));
  EXPECT_EQ(get_dir_files_w(fs, u"t\\none*", pointers.data(), 4, kChars), -1);
}

TEST_F(BoundedListing, APathThatDoesNotFitLeavesAnEmptyString) {
  // "C:\work\t\" is 10 units: a 13-unit name fits exactly with its NUL, a 14-unit one does not.
  fs.tree.add_file("C:\\work\\t\\" + std::string(13, 'x'));
  fs.tree.add_file("C:\\work\\t\\" + std::string(14, 'y'));
  fs.tree.add_file("C:\\work\\t\\" + kEmoji + std::string(12, 'z'));  // 25 units with the NUL
  EXPECT_EQ(get_dir_files_w(fs, u"t\\*", pointers.data(), 4, kChars), 3);
  EXPECT_EQ(utf8(buffers[0]), "C:\\work\\t\\" + std::string(13, 'x'));
  EXPECT_TRUE(untouched(0, kChars));
  EXPECT_EQ(buffers[1][0], u'\0');
  EXPECT_TRUE(untouched(1, 1));
  EXPECT_EQ(buffers[2][0], u'\0') << "a surrogate pair is two units of room";
  EXPECT_TRUE(untouched(3));
}

// The figures a caller sizes its buffers by: buffers of exactly the measured room hold every
// path, and one character less leaves the longest empty.
TEST_F(BoundedListing, MeasureGivesTheCountAndTheRoomTheLongestPathTakes) {
  fs.tree.add_file("C:\\work\\t\\a");
  fs.tree.add_file("C:\\work\\t\\" + kEmoji + "zz");  // 14 units, 15 with the NUL
  fs.tree.add_directory("C:\\work\\t\\" + std::string(20, 'd'));
  fs.tree.add_directory("C:\\work\\only-folders\\sub");
  std::int32_t longest = -5;
  EXPECT_EQ(count_dir_files_w(fs, u"t\\*", &longest), 2);
  EXPECT_EQ(longest, 15) << "directories are not measured";
  EXPECT_EQ(get_dir_files_w(fs, u"t\\*", pointers.data(), 2, longest), 2);
  EXPECT_EQ(utf8(buffers[1]), "C:\\work\\t\\" + kEmoji + "zz");
  EXPECT_EQ(get_dir_files_w(fs, u"t\\*", pointers.data(), 2, longest - 1), 2);
  EXPECT_EQ(buffers[1][0], u'\0');

  struct Case {
    const char16_t* pattern;
    std::int32_t count, longest;
  };
  const Case cases[] = {
      {u"\\\\?\\C:\\work\\t\\*", 2, 19},  // the "\\?\" form is given back, so it is measured
      {u"t\\none*", -1, 0},
      {u"only-folders\\*", 0, 0},
      {u"", -1, 0},
  };
  for (const Case& c : cases) {
    longest = -5;
    EXPECT_EQ(count_dir_files_w(fs, c.pattern, &longest), c.count) << utf8(c.pattern);
    EXPECT_EQ(longest, c.longest) << utf8(c.pattern);
  }
  EXPECT_EQ(count_dir_files_w(fs, u"t\\*", nullptr), 2) << "no room asked for";
}

}  // namespace
}  // namespace tarn::fsutil
