#include "fsutil/delete.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"

namespace tarn::fsutil {
namespace {

using fakes::FakeFileSystem;
using Calls = std::vector<std::string>;
using Paths = std::vector<std::string>;

// The calls that change the file system, in order.
Calls effects(const FakeFileSystem& fs) {
  return fs.calls({"SetFileAttributes", "DeleteFile", "RemoveDirectory"});
}

TEST(DelFile, ClearsAndDeletesEachFileInListingOrderAndSkipsDirectories) {
  FakeFileSystem fs;
  fs.add_file("C:\\work\\ro", kAttributeReadOnly);
  fs.add_directory("C:\\work\\sub");
  fs.add_file("C:\\work\\hs", kAttributeHidden | kAttributeSystem);
  EXPECT_EQ(delete_matching_files(fs, "*.*"), 0);
  EXPECT_EQ(effects(fs), (Calls{"SetFileAttributes C:\\work\\ro", "DeleteFile C:\\work\\ro",
                                "SetFileAttributes C:\\work\\hs", "DeleteFile C:\\work\\hs"}));
  EXPECT_EQ(fs.paths_under("C:\\work"), (Paths{"C:\\work", "C:\\work\\sub"}));
  EXPECT_EQ(delete_matching_files(fs, "C:\\work\\*.*"), 0) << "only a directory is left";
  EXPECT_EQ(delete_matching_files(fs, "C:\\work\\sub"), 0);
  EXPECT_TRUE(fs.exists("C:\\work\\sub"));
}

TEST(DelFile, NothingToListDeletesNothing) {
  FakeFileSystem fs;
  fs.add_file("C:\\work\\keep");
  for (const char* pattern : {"", "*.none", "C:\\missing\\*.*"}) {
    EXPECT_EQ(delete_matching_files(fs, pattern), -1) << pattern;
  }
  // A null pattern would mean "*.*" in the current directory.
  EXPECT_EQ(delete_matching_files(fs, nullptr), -1);
  EXPECT_TRUE(effects(fs).empty());
  EXPECT_TRUE(fs.exists("C:\\work\\keep"));
}

TEST(DelFile, FailedDeletionStopsWithTheFileCleared) {
  FakeFileSystem fs;
  fs.add_file("C:\\work\\1");
  fs.add_file("C:\\work\\2", kAttributeHidden);
  fs.add_file("C:\\work\\3", kAttributeReadOnly);
  fs.fail("DeleteFile", "C:\\work\\2", kErrorSharingViolation);
  EXPECT_EQ(delete_matching_files(fs, "*.*"), -2);
  EXPECT_FALSE(fs.exists("C:\\work\\1"));
  EXPECT_EQ(fs.attributes_of("C:\\work\\2"), 0u);
  EXPECT_EQ(fs.attributes_of("C:\\work\\3"), kAttributeReadOnly);
}

// C:\work\t holds f1, s1\g, f2 and the empty s2, listed in that order, beside C:\work\sibling.
void add_tree(FakeFileSystem& fs) {
  fs.add_file("C:\\work\\t\\f1", kAttributeReadOnly);
  fs.add_file("C:\\work\\t\\s1\\g");
  fs.add_file("C:\\work\\t\\f2");
  fs.add_directory("C:\\work\\t\\s2");
  fs.add_file("C:\\work\\sibling");
}

class DelDir : public testing::Test {
 protected:
  DelDir() { add_tree(fs); }
  FakeFileSystem fs;
};

TEST_F(DelDir, FilesFirstThenSubdirectoriesDepthFirstThenTheDirectory) {
  EXPECT_EQ(delete_tree(fs, "t\\"), 0);
  EXPECT_EQ(effects(fs),
            (Calls{"SetFileAttributes C:\\work\\t\\f1", "DeleteFile C:\\work\\t\\f1",
                   "SetFileAttributes C:\\work\\t\\f2", "DeleteFile C:\\work\\t\\f2",
                   "SetFileAttributes C:\\work\\t\\s1\\g", "DeleteFile C:\\work\\t\\s1\\g",
                   "SetFileAttributes C:\\work\\t\\s1", "RemoveDirectory C:\\work\\t\\s1",
                   "SetFileAttributes C:\\work\\t\\s2", "RemoveDirectory C:\\work\\t\\s2",
                   "SetFileAttributes C:\\work\\t", "RemoveDirectory C:\\work\\t"}));
  EXPECT_EQ(fs.paths_under("C:\\work"), (Paths{"C:\\work", "C:\\work\\sibling"}));
  EXPECT_EQ(fs.open_searches(), 0u);
}

TEST_F(DelDir, EachFailureCodeAndWhatItLeaves) {
  struct Case {
    const char* name;
    std::function<void(FakeFileSystem&)> script;
    const char* path;
    int expected;
    Paths left;
  };
  const std::string pattern = "C:\\work\\t\\*.*";
  const Paths whole = {"C:\\work\\t",     "C:\\work\\t\\f1",    "C:\\work\\t\\f2",
                       "C:\\work\\t\\s1", "C:\\work\\t\\s1\\g", "C:\\work\\t\\s2"};
  const Paths files_gone = {"C:\\work\\t", "C:\\work\\t\\s1", "C:\\work\\t\\s1\\g",
                            "C:\\work\\t\\s2"};
  const Case cases[] = {
      {"missing directory", [](FakeFileSystem&) {}, "C:\\work\\none", -2, whole},
      {"a file", [](FakeFileSystem&) {}, "C:\\work\\sibling", -2, whole},
      {"deletion fails deep down",
       [](FakeFileSystem& fs) {
         fs.fail("DeleteFile", "C:\\work\\t\\s1\\g", kErrorSharingViolation);
       },
       "C:\\work\\t", -2, files_gone},
      {"second listing fails",
       [&](FakeFileSystem& fs) {
         fs.when("FindClose " + pattern,
                 [&fs, pattern] { fs.fail("FindFirstFile", pattern, kErrorAccessDenied); });
       },
       "C:\\work\\t", -1, files_gone},
      {"file created between the passes",
       [&](FakeFileSystem& fs) {
         fs.when("FindClose " + pattern, [&fs] { fs.add_file("C:\\work\\t\\late"); });
       },
       "C:\\work\\t",
       -3,
       {"C:\\work\\t", "C:\\work\\t\\late"}},
      {"first listing ended early",  // it saw f1 only; the second sees s1, then f2
       [](FakeFileSystem& fs) { fs.end_listing_after("C:\\work\\t", 3); },
       "C:\\work\\t",
       -3,
       {"C:\\work\\t", "C:\\work\\t\\f2", "C:\\work\\t\\s2"}},
      {"directory itself stays",
       [](FakeFileSystem& fs) {
         fs.fail("RemoveDirectory", "C:\\work\\t", kErrorSharingViolation);
       },
       "C:\\work\\t",
       -4,
       {"C:\\work\\t"}},
      {"subdirectory stays",
       [](FakeFileSystem& fs) {
         fs.fail("RemoveDirectory", "C:\\work\\t\\s2", kErrorAccessDenied);
       },
       "C:\\work\\t",
       -4,
       {"C:\\work\\t", "C:\\work\\t\\s2"}},
  };
  for (const Case& c : cases) {
    FakeFileSystem fresh;
    add_tree(fresh);
    c.script(fresh);
    EXPECT_EQ(delete_tree(fresh, c.path), c.expected) << c.name;
    EXPECT_EQ(fresh.paths_under("C:\\work\\t"), c.left) << c.name;
    EXPECT_TRUE(fresh.exists("C:\\work\\sibling")) << c.name;
    EXPECT_EQ(fresh.open_searches(), 0u) << c.name;
  }
}

TEST_F(DelDir, FailedRemovalLeavesTheDirectoryWithAttributesCleared) {
  fs.add_directory("C:\\work\\t", kAttributeReadOnly | kAttributeHidden);
  fs.fail("RemoveDirectory", "C:\\work\\t", kErrorSharingViolation);
  EXPECT_EQ(delete_tree(fs, "C:\\work\\t"), -4);
  EXPECT_EQ(fs.attributes_of("C:\\work\\t"), kAttributeDirectory);
}

TEST_F(DelDir, RefusesDrivesAndSharesWithoutTouchingAnything) {
  fs.add_directory("\\\\server\\share\\d");
  fs.add_file("C:\\rootfile");
  for (const char* root : {"", "\\", "/", "C:", "C:\\", "C:/", "C:\\\\", "..", "..\\", "t\\..\\..",
                           "\\\\server\\share", "\\\\server\\share\\", "\\\\server"}) {
    EXPECT_EQ(delete_tree(fs, root), -2) << root;
  }
  EXPECT_EQ(delete_tree(fs, nullptr), -2);
  EXPECT_TRUE(
      fs.calls({"FindFirstFile", "SetFileAttributes", "DeleteFile", "RemoveDirectory"}).empty());
}

TEST_F(DelDir, RemovesLinksWithoutEnteringThem) {
  fs.add_file("C:\\data\\keep.txt");
  fs.add_directory_link("C:\\work\\t\\s1\\link", "C:\\data");
  fs.add_file_link("C:\\work\\t\\file-link", "C:\\data\\keep.txt");
  fs.add_directory_link("C:\\work\\top-link", "C:\\data");
  EXPECT_EQ(delete_tree(fs, "C:\\work\\t"), 0);
  EXPECT_EQ(delete_tree(fs, "C:\\work\\top-link\\"), 0);
  EXPECT_FALSE(fs.exists("C:\\work\\t"));
  EXPECT_FALSE(fs.exists("C:\\work\\top-link"));
  EXPECT_EQ(fs.paths_under("C:\\data"), (Paths{"C:\\data", "C:\\data\\keep.txt"}));
  for (const std::string& call : fs.calls({"FindFirstFile", "SetFileAttributes"})) {
    EXPECT_EQ(call.find("link"), std::string::npos) << call;
  }
}

TEST_F(DelDir, RefusesVolumeRootsSpeltAsDevicePaths) {
  fs.add_alias("\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1", "C:\\");
  for (const char* root :
       {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1",
        "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\",
        "\\\\?\\Volume{0b1ee5e0-0000-0000-0000-100000000000}\\", "\\\\.\\C:\\", "\\\\?\\C:\\"}) {
    EXPECT_EQ(delete_tree(fs, root), -2) << root;
  }
  EXPECT_TRUE(
      fs.calls({"FindFirstFile", "SetFileAttributes", "DeleteFile", "RemoveDirectory"}).empty());
  EXPECT_EQ(fs.open_handles(), 0u);
  // The same device path below the root names an ordinary directory.
  EXPECT_EQ(delete_tree(fs, "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\work\\t"), 0);
  EXPECT_FALSE(fs.exists("C:\\work\\t"));
}

TEST_F(DelDir, CurrentDirectoryInsideTheTreeIsEmptiedAndStays) {
  fs.set_current_directory("C:\\work\\t\\s2");
  EXPECT_EQ(delete_tree(fs, "C:\\work\\t"), -4);
  EXPECT_EQ(fs.paths_under("C:\\work\\t"), (Paths{"C:\\work\\t", "C:\\work\\t\\s2"}));
  EXPECT_EQ(fs.open_handles(), 0u);
}

TEST_F(DelDir, FileHeldWithoutDeleteSharingStopsTheWalkWithItsAttributesCleared) {
  fs.add_file("C:\\work\\t\\s1\\deep\\held", kAttributeReadOnly);
  fs.add_file("C:\\work\\t\\s1\\deep\\later");
  fs.hold("C:\\work\\t\\s1\\deep\\held");
  EXPECT_EQ(delete_tree(fs, "C:\\work\\t"), -2);
  EXPECT_EQ(fs.attributes_of("C:\\work\\t\\s1\\deep\\held"), 0u);
  EXPECT_EQ(
      fs.paths_under("C:\\work\\t"),
      (Paths{"C:\\work\\t", "C:\\work\\t\\s1", "C:\\work\\t\\s1\\deep",
             "C:\\work\\t\\s1\\deep\\held", "C:\\work\\t\\s1\\deep\\later", "C:\\work\\t\\s2"}));
  EXPECT_EQ(fs.open_handles(), 0u);
}

// Another thread moves the current directory while the walk runs: the walk stays on the tree
// the call named.
TEST_F(DelDir, CurrentDirectoryChangingDuringTheWalkDoesNotRedirectIt) {
  fs.add_file("C:\\other\\t\\f1");
  fs.add_file("C:\\other\\t\\s1\\g");
  fs.add_directory("C:\\other\\t\\s2");
  const Paths other = fs.paths_under("C:\\other");
  for (const std::string moment :
       {"GetFileAttributes C:\\work\\t", "CreateFile C:\\work\\t", "FindClose C:\\work\\t\\*.*",
        "CreateFile C:\\work\\t\\s1", "RemoveDirectory C:\\work\\t"}) {
    FakeFileSystem fresh;
    add_tree(fresh);
    fresh.add_file("C:\\other\\t\\f1");
    fresh.add_file("C:\\other\\t\\s1\\g");
    fresh.add_directory("C:\\other\\t\\s2");
    fresh.when(moment, [&fresh] { fresh.set_current_directory("C:\\other"); });
    EXPECT_EQ(delete_tree(fresh, "t"), 0) << moment;
    EXPECT_FALSE(fresh.exists("C:\\work\\t")) << moment;
    EXPECT_EQ(fresh.paths_under("C:\\other"), other) << moment;
  }
}

// A link that the platform follows although asked not to, as Wine 8 does with a Unix symbolic
// link: listed as a directory reparse point, opened as its target. The walk must not enter it,
// and cannot remove it as a link: it stays, and so does everything behind it.
TEST_F(DelDir, LinkOpenedAsItsTargetIsLeftAlone) {
  fs.follow_links_when_opening = true;
  fs.add_file("C:\\data\\keep.txt", kAttributeReadOnly);
  fs.add_directory_link("C:\\work\\t\\s1\\link", "C:\\data");
  fs.add_directory_link("C:\\work\\top-link", "C:\\data");
  EXPECT_EQ(delete_tree(fs, "C:\\work\\t"), -4);
  EXPECT_EQ(fs.paths_under("C:\\work\\t\\s1"), (Paths{"C:\\work\\t\\s1", "C:\\work\\t\\s1\\link"}));
  // A link to a file is listed as that file, with its identity: only the handle's path shows
  // where the open led.
  fs.add_file_link("C:\\work\\t\\s1\\file-link", "C:\\data\\keep.txt");
  EXPECT_EQ(delete_tree(fs, "C:\\work\\t\\s1"), -2);
  EXPECT_TRUE(fs.exists("C:\\work\\t\\s1\\file-link"));
  EXPECT_EQ(delete_tree(fs, "C:\\work\\top-link"), -4);
  EXPECT_TRUE(fs.exists("C:\\work\\top-link"));
  EXPECT_EQ(fs.paths_under("C:\\data"), (Paths{"C:\\data", "C:\\data\\keep.txt"}));
  EXPECT_EQ(fs.attributes_of("C:\\data\\keep.txt"), kAttributeReadOnly);
  EXPECT_EQ(fs.open_handles(), 0u);
}

// Someone who can write inside the tree swaps an entry for a link to C:\data, atomically, at
// any moment of the walk: before each call the walk makes, each entry of the tree in turn. On a
// platform that opens a link as itself and on one that follows it, nothing behind the link is
// touched, and nothing outside the tree.
TEST(DelDirRace, EntrySwappedForALinkAtAnyMomentNeverReachesTheTarget) {
  auto build = [](FakeFileSystem& fs) {
    add_tree(fs);
    fs.add_file("C:\\work\\t\\s1\\inner\\h");
    fs.add_file("C:\\data\\keep.txt", kAttributeReadOnly);
    fs.add_file("C:\\data\\sub\\more.txt");
  };
  // Each entry swapped for a link to the folder, and each file for a link to a file there.
  const std::vector<std::pair<std::string, std::string>> swaps_to = {
      {"C:\\work\\t\\f1", "C:\\data"},        {"C:\\work\\t\\f1", "C:\\data\\keep.txt"},
      {"C:\\work\\t\\s1", "C:\\data"},        {"C:\\work\\t\\s1\\g", "C:\\data\\keep.txt"},
      {"C:\\work\\t\\s1\\inner", "C:\\data"}, {"C:\\work\\t\\s2", "C:\\data"}};
  int swaps = 0;
  for (const bool follows : {false, true}) {
    FakeFileSystem clean;
    build(clean);
    clean.follow_links_when_opening = follows;
    ASSERT_EQ(delete_tree(clean, "C:\\work\\t"), 0);
    const std::size_t calls = clean.calls().size();
    for (std::size_t moment = 0; moment < calls; ++moment) {
      for (const auto& [entry, target] : swaps_to) {
        FakeFileSystem fs;
        build(fs);
        fs.follow_links_when_opening = follows;
        const Paths data = fs.paths_under("C:\\data");
        fs.at_call(moment, [&] {
          if (fs.exists(entry)) fs.swap_for_link(entry, target), ++swaps;
        });
        const std::int32_t result = delete_tree(fs, "C:\\work\\t");
        const std::string where = entry + " for " + target + " before call " +
                                  std::to_string(moment) + (follows ? " (links followed)" : "");
        EXPECT_TRUE(result <= 0 && result >= -4) << where;
        EXPECT_EQ(fs.paths_under("C:\\data"), data) << where;
        EXPECT_EQ(fs.attributes_of("C:\\data\\keep.txt"), kAttributeReadOnly) << where;
        EXPECT_TRUE(fs.exists("C:\\work\\sibling")) << where;
        EXPECT_EQ(fs.open_handles(), 0u) << where;
        EXPECT_EQ(fs.open_searches(), 0u) << where;
      }
    }
  }
  EXPECT_GT(swaps, 100);
}

TEST(DelDirDoubleByte, NameEndingInByte5CStaysWhole) {
  FakeFileSystem fs(fakes::code_page_936());
  const std::string jo = "C:\\work\\\x81\x5C";
  fs.add_file(jo + "\\f.txt");
  fs.add_file(jo + "\\sub\\g.txt");
  fs.add_file("C:\\work\\keep.txt");
  EXPECT_EQ(delete_tree(fs, jo.c_str()), 0);
  EXPECT_FALSE(fs.exists(jo));
  EXPECT_TRUE(fs.exists("C:\\work\\keep.txt"));
  EXPECT_EQ(fs.calls({"FindFirstFile"}).front(), "FindFirstFile " + jo + "\\*.*");

  fs.add_file(jo + "\\f.txt");
  EXPECT_EQ(delete_tree(fs, (jo + "\\").c_str()), 0);
  EXPECT_FALSE(fs.exists(jo));
}

}  // namespace
}  // namespace tarn::fsutil
