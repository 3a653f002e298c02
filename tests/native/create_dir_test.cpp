#include "fsutil/create_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "fsutil/code_page_edge.h"

namespace tarn::fsutil {
namespace {

using fakes::FakeFileSystem;
using fakes::FakeTree;
using Calls = std::vector<std::string>;

TEST(CreateDir, ExistingEntriesAndEmptyPathsNeedNothing) {
  FakeFileSystem paths;
  FakeTree& fs = paths.tree;
  fs.add_file("C:\\work\\a.txt");
  for (const char* path : {"C:\\work", "C:\\work\\", "C:\\work\\a.txt", "C:\\", "C:"}) {
    EXPECT_EQ(create_directory_path(paths, path), 0) << path;
  }
  EXPECT_EQ(create_directory_path(paths, ""), 0);
  EXPECT_EQ(create_directory_path(paths, static_cast<const char*>(nullptr)), 0);
  EXPECT_TRUE(fs.calls({"CreateDirectory"}).empty());
}

TEST(CreateDir, WalksUpToWhatExistsThenCreatesTopDown) {
  FakeFileSystem paths;
  FakeTree& fs = paths.tree;
  EXPECT_EQ(create_directory_path(paths, "C:\\a\\b\\c\\"), 0);
  EXPECT_EQ(fs.calls(),
            (Calls{"GetFileAttributes C:\\a\\b\\c", "GetFileAttributes C:\\a\\b",
                   "GetFileAttributes C:\\a", "GetFileAttributes C:", "CreateDirectory C:\\a",
                   "CreateDirectory C:\\a\\b", "CreateDirectory C:\\a\\b\\c"}));
  EXPECT_EQ(fs.attributes_of("C:\\a\\b\\c"), kAttributeDirectory);
}

TEST(CreateDir, RelativeRootedUncAndSlashedPaths) {
  FakeFileSystem paths;
  FakeTree& fs = paths.tree;
  fs.add_directory("\\\\server\\share");
  EXPECT_EQ(create_directory_path(paths, "x\\y"), 0);
  EXPECT_TRUE(fs.exists("C:\\work\\x\\y"));
  EXPECT_EQ(create_directory_path(paths, "\\r\\s"), 0);
  EXPECT_TRUE(fs.exists("C:\\r\\s"));
  EXPECT_EQ(create_directory_path(paths, "\\\\server\\share\\new"), 0);
  EXPECT_EQ(fs.calls({"CreateDirectory"}).back(), "CreateDirectory \\\\server\\share\\new");

  // Forward slashes separate no levels: only the whole path is tried.
  EXPECT_EQ(create_directory_path(paths, "C:/m/n"), -1);
  EXPECT_EQ(fs.calls({"CreateDirectory"}).back(), "CreateDirectory C:/m/n");
  fs.add_directory("C:\\m");
  EXPECT_EQ(create_directory_path(paths, "C:/m/n"), 0);
  EXPECT_TRUE(fs.exists("C:\\m\\n"));
}

TEST(CreateDir, FailedLevelStopsTheWalkAndKeepsTheLevelsAbove) {
  FakeFileSystem paths;
  FakeTree& fs = paths.tree;
  fs.fail("CreateDirectory", "C:\\a\\b", kErrorAccessDenied);
  EXPECT_EQ(create_directory_path(paths, "C:\\a\\b\\c"), -1);
  EXPECT_TRUE(fs.exists("C:\\a"));
  EXPECT_EQ(fs.calls({"CreateDirectory"}),
            (Calls{"CreateDirectory C:\\a", "CreateDirectory C:\\a\\b"}));

  EXPECT_EQ(create_directory_path(paths, "Q:\\a"), -1);  // no such drive
  EXPECT_FALSE(fs.exists("Q:\\a"));
  fs.add_file("C:\\f.txt");
  EXPECT_EQ(create_directory_path(paths, "C:\\f.txt\\sub"), -1);
}

TEST(CreateDir, DirectoryThatAppearsMeanwhileCountsAsCreated) {
  FakeFileSystem paths;
  FakeTree& fs = paths.tree;
  // Another process creates the level between our test and our creation.
  fs.when("CreateDirectory C:\\race", [&] { fs.add_directory("C:\\race"); });
  EXPECT_EQ(create_directory_path(paths, "C:\\race\\sub"), 0);
  EXPECT_TRUE(fs.exists("C:\\race\\sub"));

  // Two trailing backslashes: the last level names the directory just made.
  EXPECT_EQ(create_directory_path(paths, "C:\\new\\\\"), 0);
  EXPECT_TRUE(fs.exists("C:\\new"));

  // But a file standing there is no directory.
  fs.when("CreateDirectory C:\\file", [&] { fs.add_file("C:\\file"); });
  EXPECT_EQ(create_directory_path(paths, "C:\\file"), -1);
  // And any other error stays a failure.
  fs.fail("CreateDirectory", "C:\\gone", kErrorAccessDenied);
  fs.when("CreateDirectory C:\\gone", [&] { fs.add_directory("C:\\gone"); });
  EXPECT_EQ(create_directory_path(paths, "C:\\gone"), -1);
}

TEST(CreateDir, DoubleByteNameEndingInByte5CStaysWhole) {
  // The tree's log is UTF-8: the character is whole there, and no level ended inside it.
  FakeFileSystem paths;
  paths.code_page = "CP932";
  FakeTree& fs = paths.tree;
  const std::string hyo = "\x95\x5C", hyo_utf8 = "\xE8\xA1\xA8";
  EXPECT_EQ(create_directory_path(paths, ("C:\\work\\" + hyo).c_str()), 0);
  EXPECT_EQ(create_directory_path(paths, ("C:\\work\\" + hyo + "\\" + hyo + "\\").c_str()), 0);
  EXPECT_EQ(fs.calls({"CreateDirectory"}),
            (Calls{"CreateDirectory C:\\work\\" + hyo_utf8,
                   "CreateDirectory C:\\work\\" + hyo_utf8 + "\\" + hyo_utf8}));
}

}  // namespace
}  // namespace tarn::fsutil
