// CreateDir racing a swap, for each DLL: the ANSI program runs the case with tarn.dll's
// CreateDir (in TreeWalk, whose other tests share this fixture's victim and clean-up), the UTF-16
// one with tarnw.dll's CreateDirW. Fixtures derive from LevelSwap and say how to call their
// export. Names are ASCII, so both programs lay out the same directories.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "wine/fsutil_helpers.h"
#include "wine/pause_in_call.h"
#include "wine/tarn_dll.h"
#include "wine/unix_links.h"

namespace tarn::wine {

class LevelSwap : public testing::Test {
 protected:
  void SetUp() override { base = scratch.path(); }

  // The export under test, on a path relative to the scratch directory.
  virtual std::int32_t create_levels(const std::string& path) = 0;

  // Links and swapped trees are left to the helper to remove: a Windows program under Wine
  // would follow the links.
  void TearDown() override {
    for (const std::string& path : unix_leftovers) {
      if (start_helper({"remove", path})) {
        wait_for([&] { return !exists(windows_path_of_unix(path)); }, 10);
      }
    }
  }

  // A folder outside every tree the tests delete or make, holding protected files and a
  // subfolder.
  void make_victim() {
    ASSERT_EQ(create_levels("victim\\inner"), 0);
    make_file("victim\\precious.txt", FILE_ATTRIBUTE_READONLY);
    make_file("victim\\plain.dat");
    make_file("victim\\inner\\deeper.txt", FILE_ATTRIBUTE_HIDDEN);
    victim = snapshot("victim");
    ASSERT_EQ(victim.size(), 4u);
    victim_written = {last_written("victim"), last_written("victim\\inner")};
  }

  // When the folder at `path` was last written to: a level made in it, even if removed again,
  // changes it.
  static std::uint64_t last_written(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
           data.ftLastWriteTime.dwLowDateTime;
  }

  // The call holds each level it made and makes the next one in it. Someone who can write in
  // the tree swaps the first level it made for a link to a folder outside, atomically: as soon
  // as it is made (Wine makes a level and then opens it by its path), and, in other rounds,
  // while the call holds it, just after it was made and taken. The levels below it go into the
  // level the call holds, wherever that now is, or nowhere, and nothing appears behind the link.
  // On a volume that makes a level by the path the client builds (a share), only proving the
  // held level's name before making beneath it keeps the next level from the link's target.
  void level_swapped_while_the_call_runs() {
    make_victim();
    int swapped = 0, round = 0;
    for (const bool while_held : {false, true}) {
      for (int repeat = 0; repeat < 3; ++repeat, ++round) {
        const std::string tree = "made" + std::to_string(round);
        const std::string sync = tree + "-sync";
        ASSERT_EQ(create_levels(tree), 0);
        ASSERT_EQ(create_levels(sync), 0);
        const std::string tree_unix = unix_path(tree), sync_unix = unix_path(sync);
        unix_leftovers.push_back(tree_unix);
        unix_leftovers.push_back(sync_unix);
        // The helper swaps once the level is there, or once the call is held.
        const std::string signal = while_held ? sync_unix + "/held" : tree_unix + "/a";
        ASSERT_TRUE(
            start_helper({"swap", sync_unix, unix_path("victim"), "+" + signal, tree_unix + "/a"}));
        ASSERT_TRUE(wait_for([&] { return exists(sync + "\\ready"); }));
        std::int32_t result;
        {
          PauseInCall pause(tree + "\\a", sync + "\\done", while_held ? sync + "\\held" : "");
          result = create_levels(tree + "\\a\\b\\c\\d");
          EXPECT_TRUE(pause.paused()) << "round " << round;
        }
        ASSERT_TRUE(wait_for([&] { return exists(sync + "\\done"); }));
        int swaps = 0;
        std::ifstream(sync + "\\done") >> swaps;
        swapped += swaps;
        const std::string where = "round " + std::to_string(round) +
                                  (while_held ? " (swapped while held)" : " (swapped once made)") +
                                  ", result " + std::to_string(result) + ", " +
                                  std::to_string(swaps) + " swaps";
        std::printf("%s\n", where.c_str());
        EXPECT_EQ(snapshot("victim"), victim) << where << ": levels made behind the link";
        EXPECT_EQ(
            (std::vector<std::uint64_t>{last_written("victim"), last_written("victim\\inner")}),
            victim_written)
            << where << ": a level made behind the link, even if taken away again";
        // Wine names a handle by the path it was opened by: once that path leads through the
        // link, the levels made below the held one cannot show that they lie where the call
        // named, and the call stops (-1). Where it goes on, the levels are in the level it holds.
        EXPECT_TRUE(result == 0 || result == -1) << where;
        if (result == 0) {
          EXPECT_TRUE(exists(sync + "\\link-0\\b\\c\\d")) << where << ": not where the call held";
        }
      }
    }
    EXPECT_EQ(swapped, round) << "a swap did not come while the call ran";
  }

  ScratchDirectory scratch;
  std::string base;
  std::vector<std::string> victim;
  std::vector<std::uint64_t> victim_written;
  std::vector<std::string> unix_leftovers;
};

}  // namespace tarn::wine
