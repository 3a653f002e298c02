// DelFile on real directories, for each DLL: the ANSI program runs these cases with tarn.dll's
// DelFile, the UTF-16 one with tarnw.dll's DelFileW, through PATTERN_DELETION_TESTS(Fixture),
// where Fixture derives from PatternDeletion and says how to call its export. Names are ASCII,
// so both programs lay out the same directories.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "wine/fsutil_helpers.h"
#include "wine/pause_in_call.h"
#include "wine/tarn_dll.h"
#include "wine/unix_links.h"

namespace tarn::wine {

class PatternDeletion : public testing::Test {
 protected:
  static constexpr DWORD kProtective =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

  // The export under test, on a pattern relative to the scratch directory.
  virtual std::int32_t delete_files(const std::string& pattern) = 0;

  // Links, and directories that a swap left behind links, go through the helper: a Windows
  // program under Wine would follow the links.
  void TearDown() override {
    for (const std::string& path : unix_leftovers) {
      if (start_helper({"remove", path})) {
        wait_for([&] { return !exists(unix_to_windows(path)); }, 10);
      }
    }
  }

  static std::string unix_to_windows(std::string path) {
    for (char& c : path) c = c == '/' ? '\\' : c;
    return "Z:" + path;
  }

  // Protected matches go; a match that another program holds open without delete sharing stops
  // the call with -2: the matches listed before it are deleted, it keeps its name with its
  // attributes cleared, and those after it are untouched.
  void protected_matches_and_a_held_one() {
    ASSERT_TRUE(create_directory("d"));
    make_file("d\\1.dat", FILE_ATTRIBUTE_READONLY);
    make_file("d\\2.dat", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    make_file("d\\3.dat", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    make_file("d\\4.dat", FILE_ATTRIBUTE_SYSTEM);
    make_file("d\\keep.txt", FILE_ATTRIBUTE_READONLY);
    const std::vector<std::string> order = entries("d\\*.dat");
    ASSERT_EQ(order.size(), 4u);
    const DWORD last = GetFileAttributesA(("d\\" + order[3]).c_str());
    {
      const HeldFile held("d\\" + order[2]);
      EXPECT_EQ(delete_files("d\\*.dat"), -2);
      EXPECT_EQ(entries("d\\*.dat"), (std::vector<std::string>{order[2], order[3]}));
      EXPECT_EQ(GetFileAttributesA(("d\\" + order[2]).c_str()) & kProtective, 0u);
      EXPECT_EQ(GetFileAttributesA(("d\\" + order[3]).c_str()), last);
    }
    EXPECT_EQ(delete_files("d\\*.dat"), 0);
    EXPECT_TRUE(entries("d\\*.dat").empty());
    EXPECT_EQ(entries("d\\*.*"), (std::vector<std::string>{"keep.txt"}));
  }

  // The pattern's directory is a link the caller named: followed, as the path leads.
  void pattern_through_a_link() {
    ASSERT_TRUE(create_directory("target"));
    make_file("target\\a.txt", FILE_ATTRIBUTE_READONLY);
    make_file("target\\b.dat");
    const std::string via = unix_path(".") + "/via";
    unix_leftovers.push_back(via);
    ASSERT_TRUE(start_helper({"symlink", unix_path("target"), via}));
    ASSERT_TRUE(wait_for([] { return exists("via\\b.dat"); }));
    EXPECT_EQ(delete_files("via\\*.txt"), 0);
    EXPECT_EQ(entries("target\\*.*"), (std::vector<std::string>{"b.dat"}));
    EXPECT_TRUE(exists("via"));
  }

  // Someone who can write to the folder above the pattern's directory swaps that directory,
  // atomically, for a link to another folder holding files of the same names, as soon as the
  // call has deleted its first file. The other folder keeps every file and attribute; the call
  // gives 0 or -2, and the directory it opened has lost exactly the matches before the one it
  // stopped at.
  void directory_swapped_for_a_link_after_the_first_deletion() {
    constexpr int kFiles = 400;
    int swapped = 0, met = 0;
    for (int round = 0; round < 3; ++round) {
      const std::string directory = "fdir" + std::to_string(round);
      const std::string victim = "victim" + std::to_string(round);
      const std::string sync = "sync" + std::to_string(round);
      for (const std::string& folder : {directory, victim, sync}) {
        ASSERT_TRUE(create_directory(folder));
      }
      for (int i = 0; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "\\f%03d.dat", i);
        make_file(directory + name);
        make_file(victim + name, FILE_ATTRIBUTE_READONLY);
      }
      const std::vector<std::string> before = snapshot(victim);
      const std::vector<std::string> order = entries(directory + "\\*.dat");
      ASSERT_EQ(order.size(), std::size_t{kFiles});
      const std::string directory_unix = unix_path(directory), sync_unix = unix_path(sync);
      unix_leftovers.push_back(directory_unix);
      unix_leftovers.push_back(sync_unix);
      // The helper waits for the first match in listing order to go, then swaps.
      ASSERT_TRUE(start_helper({"swap", sync_unix, unix_path(victim),
                                directory_unix + "/" + order.front(), directory_unix}));
      ASSERT_TRUE(wait_for([&] { return exists(sync + "\\ready"); }));

      // The call is held after its first deletion until the helper has swapped.
      PauseInCall pause(directory + "\\" + order.front(), sync + "\\done");
      const std::int32_t result = delete_files(directory + "\\*.dat");
      EXPECT_TRUE(pause.paused()) << "round " << round;

      ASSERT_TRUE(wait_for([&] { return exists(sync + "\\done"); }));
      int swaps = 0;
      std::ifstream(sync + "\\done") >> swaps;
      swapped += swaps;
      const std::string where = "round " + std::to_string(round) + ", result " +
                                std::to_string(result) + ", " + std::to_string(swaps) + " swaps";
      std::printf("%s\n", where.c_str());
      EXPECT_EQ(snapshot(victim), before) << where;
      EXPECT_TRUE(result == 0 || result == -2) << where;
      // After the swap the directory the call opened lives on as the helper's link-0.
      const std::vector<std::string> left =
          entries((swaps > 0 ? sync + "\\link-0" : directory) + "\\*.dat");
      EXPECT_TRUE(result == 0 ? left.empty() : !left.empty()) << where;
      EXPECT_TRUE(std::equal(left.begin(), left.end(), order.end() - left.size())) << where;
      // Under Wine a match opened after the swap shows the link target's path (see docs/design.md), so
      // a swap that came while the call ran ends it with -2.
      met += result == -2;
    }
    EXPECT_GT(swapped, 0);
    EXPECT_GT(met, 0) << "no swap came while the call ran: the race was not tried";
  }

  std::vector<std::string> unix_leftovers;

 private:
  static bool create_directory(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
  }

  ScratchDirectory scratch_;
};

// The cases as tests of `Fixture`.
#define PATTERN_DELETION_TESTS(Fixture)                                                     \
  TEST_F(Fixture, ProtectedMatchesGoAndAHeldOneStopsTheCallWithItsLeftovers) {              \
    protected_matches_and_a_held_one();                                                     \
  }                                                                                         \
  TEST_F(Fixture, PatternThroughALinkTheCallerNamedIsFollowed) {                            \
    NEED_LINK_HELPER();                                                                     \
    pattern_through_a_link();                                                               \
  }                                                                                         \
  TEST_F(Fixture, DirectorySwappedForALinkAfterTheFirstDeletionLeavesTheOtherFolderWhole) { \
    NEED_LINK_HELPER();                                                                     \
    directory_swapped_for_a_link_after_the_first_deletion();                                \
  }

}  // namespace tarn::wine
