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
#include "wine/tarn_dll.h"

namespace tarn::wine {
namespace {

constexpr DWORD kProtective =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Waits up to `seconds` for `done`.
template <class Condition>
bool wait_for(Condition done, int seconds = 30) {
  for (int waited = 0; waited < seconds * 100; ++waited) {
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

// The Unix path of a Windows path, through Wine's own converter; empty outside Wine.
std::string unix_path(const std::string& path) {
  using Converter = char*(CDECL*)(LPCWSTR);
  const auto convert = reinterpret_cast<Converter>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  char full[MAX_PATH];
  if (convert == nullptr || GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr) == 0) {
    return {};
  }
  std::wstring wide(full, full + std::char_traits<char>::length(full));
  char* converted = convert(wide.c_str());
  if (converted == nullptr) return {};
  std::string result = converted;
  HeapFree(GetProcessHeap(), 0, converted);
  return result;
}

// link_helper: named by TARN_LINK_HELPER (a Unix path), or found beside this program.
std::string helper_program() {
  if (const char* named = std::getenv("TARN_LINK_HELPER")) {
    std::string path = std::string("Z:") + named;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path = self;
  return path.substr(0, path.rfind('\\') + 1) + "link_helper";
}

// Starts link_helper with `arguments`. Wine gives no process handle to wait on for a Unix
// program, so callers wait for its effect.
bool start_helper(const std::vector<std::string>& arguments) {
  std::string command = "link_helper";
  for (const std::string& argument : arguments) command += " \"" + argument + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::string program = helper_program();
  if (!CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  return true;
}

// The names and attributes of everything below `path`, to tell that nothing there changed.
std::vector<std::string> snapshot(const std::string& path) {
  std::vector<std::string> found;
  for (const std::string& name : entries(path + "\\*.*")) {
    const std::string entry = path + "\\" + name;
    found.push_back(name + ":" + std::to_string(GetFileAttributesA(entry.c_str())));
    if (is_directory(entry)) {
      for (const std::string& below : snapshot(entry)) found.push_back(name + "\\" + below);
    }
  }
  return found;
}

class TreeWalk : public testing::Test {
 protected:
  void SetUp() override { base = scratch.path(); }

  // Links and swapped trees are left to the helper to remove: a Windows program under Wine
  // would follow the links.
  void TearDown() override {
    for (const std::string& path : unix_leftovers) {
      if (start_helper({"remove", path})) {
        wait_for([&] { return !exists("Z:" + windows_slashes(path)); }, 10);
      }
    }
  }

  static std::string windows_slashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  // Skips the test where link_helper cannot run (not under Wine, or not built).
  void need_helper() {
    if (unix_path(base).empty()) GTEST_SKIP() << "not under Wine";
    if (!exists(helper_program())) GTEST_SKIP() << helper_program() << " is missing";
  }

  // A folder outside every tree the tests delete, holding protected files and a subfolder.
  void make_victim() {
    ASSERT_EQ(dll().CreateDir("victim\\inner"), 0);
    make_file("victim\\precious.txt", FILE_ATTRIBUTE_READONLY);
    make_file("victim\\plain.dat");
    make_file("victim\\inner\\deeper.txt", FILE_ATTRIBUTE_HIDDEN);
    victim = snapshot("victim");
    ASSERT_EQ(victim.size(), 4u);
  }

  ScratchDirectory scratch;
  std::string base;
  std::vector<std::string> victim;
  std::vector<std::string> unix_leftovers;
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
  need_helper();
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
  need_helper();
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

    const std::int32_t result = dll().DelDir(tree.c_str());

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

}  // namespace
}  // namespace tarn::wine
