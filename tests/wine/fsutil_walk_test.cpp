// DelDir on real trees that change under it: protected entries at every level, a held file deep
// down, the current directory inside the tree, Unix symbolic links (which Wine lists as reparse
// points but follows when opening), and directories swapped for such links while the walk runs.
// The links and the swaps come from link_helper, a Linux program these tests start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "wine/fsutil_helpers.h"
#include "wine/level_swap_cases.h"
#include "wine/pause_in_call.h"
#include "wine/tarn_dll.h"
#include "wine/unix_links.h"

namespace tarn::wine {
namespace {

constexpr DWORD kProtective =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

class TreeWalk : public LevelSwap {
 protected:
  std::int32_t create_levels(const std::string& path) override {
    return dll().CreateDir(path.c_str());
  }
};

TEST_F(TreeWalk, ProtectedEntriesEverywhereAndAHeldFileThreeLevelsDown) {
  ASSERT_EQ(dll().CreateDir("p\\a\\b\\c"), 0);
  ASSERT_EQ(dll().CreateDir("p\\a\\side"), 0);
  for (const char* level : {"p", "p\\a", "p\\a\\b", "p\\a\\b\\c", "p\\a\\side"}) {
    make_file(std::string(level) + "\\ro.txt", FILE_ATTRIBUTE_READONLY);
    make_file(std::string(level) + "\\hs", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  }
  make_file("p\\a\\b\\c\\held.txt", FILE_ATTRIBUTE_READONLY);
  for (const char* directory : {"p\\a", "p\\a\\b\\c"}) {
    SetFileAttributesA(directory, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  }
  {
    const HeldFile held("p\\a\\b\\c\\held.txt");
    EXPECT_EQ(dll().DelDir("p"), -2);
    EXPECT_FALSE(exists("p\\ro.txt"));
    EXPECT_FALSE(exists("p\\a\\b\\ro.txt"));
    ASSERT_TRUE(exists("p\\a\\b\\c\\held.txt"));
    EXPECT_EQ(GetFileAttributesA("p\\a\\b\\c\\held.txt") & kProtective, 0u);
  }
  EXPECT_EQ(dll().DelDir("p"), 0);
  EXPECT_FALSE(exists("p"));
}

TEST_F(TreeWalk, CurrentDirectoryInsideTheTreeIsEmptiedAndStays) {
  ASSERT_EQ(dll().CreateDir("t\\here\\below"), 0);
  make_file("t\\one.txt", FILE_ATTRIBUTE_READONLY);
  make_file("t\\here\\two.txt");
  make_file("t\\here\\below\\three.txt");
  const std::string tree = base + "\\t";
  ASSERT_TRUE(SetCurrentDirectoryA((tree + "\\here").c_str()));
  EXPECT_EQ(dll().DelDir(tree.c_str()), -4);
  EXPECT_TRUE(entries(tree + "\\here\\*.*").empty());
  EXPECT_EQ(entries(tree + "\\*.*"), (std::vector<std::string>{"here"}));
  ASSERT_TRUE(SetCurrentDirectoryA(base.c_str()));
  EXPECT_EQ(dll().DelDir(tree.c_str()), 0);
  EXPECT_FALSE(exists(tree));
}

// Wine 8 lists a Unix symbolic link as a reparse point but opens it as its target even when
// asked not to, and cannot remove it: the walk must leave such a link, and what it points to,
// alone. On Windows the same links would be removed as links.
TEST_F(TreeWalk, UnixSymbolicLinksStayWithTheirTargets) {
  NEED_LINK_HELPER();
  make_victim();
  ASSERT_EQ(dll().CreateDir("l\\sub"), 0);
  make_file("l\\sub\\a.txt");
  const std::string victim_unix = unix_path("victim");
  const std::string tree_unix = unix_path("l");
  unix_leftovers.push_back(tree_unix);
  ASSERT_TRUE(start_helper({"symlink", victim_unix, tree_unix + "/sub/dir-link"}));
  ASSERT_TRUE(wait_for([] { return exists("l\\sub\\dir-link"); }));
  ASSERT_TRUE(start_helper({"symlink", victim_unix + "/precious.txt", tree_unix + "/file-link"}));
  ASSERT_TRUE(wait_for([] { return exists("l\\file-link"); }));

  const std::int32_t result = dll().DelDir("l");
  EXPECT_TRUE(result == 0 || result == -2 || result == -4) << result;
  EXPECT_EQ(snapshot("victim"), victim);
  EXPECT_EQ(dll().DelDir("l\\sub\\dir-link"), exists("l\\sub\\dir-link") ? -4 : -2);
  EXPECT_EQ(snapshot("victim"), victim);
}

// Someone who can write inside the tree swaps its subdirectories, each atomically, for links
// to a folder outside it while the walk runs: as soon as the walk has removed the first one, the
// last half of them, from the last listed on, well ahead of the walk. The walk has listed them
// as plain directories by then; it must notice that what it opens is no longer what it listed.
TEST_F(TreeWalk, DirectoriesSwappedForLinksWhileTheWalkRunsLeaveTheTargetAlone) {
  NEED_LINK_HELPER();
  make_victim();
  constexpr int kDirectories = 50, kFiles = 40;
  int met = 0, swapped = 0;
  for (int round = 0; round < 3; ++round) {
    const std::string tree = "race" + std::to_string(round);
    const std::string sync = "sync" + std::to_string(round);
    ASSERT_EQ(dll().CreateDir(sync.c_str()), 0);
    for (int d = 0; d < kDirectories; ++d) {
      const std::string directory = tree + "\\d" + std::to_string(d);
      ASSERT_EQ(dll().CreateDir(directory.c_str()), 0);
      for (int f = 0; f < kFiles; ++f) make_file(directory + "\\f" + std::to_string(f));
    }
    const std::string tree_unix = unix_path(tree), sync_unix = unix_path(sync);
    unix_leftovers.push_back(tree_unix);
    unix_leftovers.push_back(sync_unix);
    const std::vector<std::string> order = entries(tree + "\\*.*");  // the walk's order
    ASSERT_EQ(order.size(), std::size_t{kDirectories});
    std::vector<std::string> arguments = {"swap", sync_unix, unix_path("victim"),
                                          tree_unix + "/" + order.front()};
    for (int i = kDirectories - 1; i >= kDirectories / 2; --i) {
      arguments.push_back(tree_unix + "/" + order[i]);
    }
    ASSERT_TRUE(start_helper(arguments));
    ASSERT_TRUE(wait_for([&] { return exists(sync + "\\ready"); }));

    // The walk is held after it removed the first directory until the helper has swapped.
    PauseInCall pause(tree + "\\" + order.front(), sync + "\\done");
    const std::int32_t result = dll().DelDir(tree.c_str());
    EXPECT_TRUE(pause.paused()) << "round " << round;

    ASSERT_TRUE(wait_for([&] { return exists(sync + "\\done"); }));
    int swaps = 0;
    std::ifstream(sync + "\\done") >> swaps;
    swapped += swaps;
    EXPECT_EQ(snapshot("victim"), victim) << "round " << round << ", result " << result;
    // The walk stops, with -4, at the first swapped directory it meets; those before it are
    // gone, and so is the first half.
    EXPECT_EQ(result, swaps > 0 ? -4 : 0) << "round " << round << ", " << swaps << " swaps";
    met += result == -4;
    for (int i = 0; i < kDirectories / 2; ++i) {
      EXPECT_FALSE(exists(tree + "\\" + order[i])) << "round " << round << ": " << order[i];
    }
  }
  EXPECT_GT(swapped, 0);
  EXPECT_GT(met, 0);
}

TEST_F(TreeWalk, LevelSwappedForALinkWhileCreateDirRunsMakesNothingBehindIt) {
  NEED_LINK_HELPER();
  level_swapped_while_the_call_runs();
}

}  // namespace
}  // namespace tarn::wine
