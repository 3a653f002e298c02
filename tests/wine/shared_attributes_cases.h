// A file in a tree that is another name of a file outside it, for each DLL: tarn.dll's program
// runs these cases with DelFile and DelDir, tarnw.dll's with DelFileW and DelDirW, through
// SHARED_ATTRIBUTES_TESTS(Fixture). A second name (a hard link) shares one set of attributes with
// the file outside, so clearing them to delete the name in the tree would change that file. A
// Unix symbolic link is opened by Wine as the file it leads to, and listed as that file: deleting
// through such a handle would delete the file outside.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "wine/fsutil_helpers.h"
#include "wine/import_slot.h"
#include "wine/tarn_dll.h"
#include "wine/unix_links.h"

namespace tarn::wine {

class SharedAttributes : public testing::Test {
 protected:
  virtual std::int32_t delete_files(const std::string& pattern) = 0;
  virtual std::int32_t delete_tree(const std::string& path) = 0;
  ScratchDirectory scratch;
};

#define SHARED_ATTRIBUTES_TESTS(Fixture)                                                          \
  TEST_F(Fixture, FileWithAnotherNameOutsideTheTreeKeepsItsAttributes) {                          \
    constexpr DWORD kShared = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;                    \
    for (const bool whole_tree : {false, true}) {                                                 \
      SCOPED_TRACE(whole_tree ? "the tree" : "the pattern");                                      \
      ASSERT_TRUE(CreateDirectoryA("outside", nullptr));                                          \
      ASSERT_TRUE(CreateDirectoryA("tree", nullptr));                                             \
      make_file("outside\\precious.cfg");                                                         \
      ASSERT_TRUE(CreateHardLinkA("tree\\second-name.cfg", "outside\\precious.cfg", nullptr));    \
      ASSERT_TRUE(SetFileAttributesA("outside\\precious.cfg", kShared));                          \
      const DWORD before = GetFileAttributesA("outside\\precious.cfg");                           \
      ASSERT_NE(before& FILE_ATTRIBUTE_READONLY, 0u);                                             \
      make_file("tree\\own.cfg", FILE_ATTRIBUTE_READONLY);                                        \
                                                                                                  \
      const std::int32_t result = whole_tree ? delete_tree("tree") : delete_files("tree\\*.cfg"); \
      /* Deleted as it is where the system can ignore read-only (Windows 10 1809 on), else */     \
      /* left with everything as it was. */                                                       \
      EXPECT_TRUE(result == 0 || result == -2) << result;                                         \
      EXPECT_EQ(exists("tree\\second-name.cfg"), result != 0);                                    \
      EXPECT_EQ(GetFileAttributesA("outside\\precious.cfg"), before);                             \
      clear_directory(scratch.path());                                                            \
    }                                                                                             \
  }                                                                                               \
  /* Nothing tells the DLL that it runs under Wine: its GetProcAddress answers no "wine_" */      \
  /* name. The file behind the link keeps its content and its read-only mark. */                  \
  TEST_F(Fixture, ReadOnlyFileBehindAUnixLinkStaysWithWineNamesHidden) {                          \
    NEED_LINK_HELPER();                                                                           \
    for (const bool whole_tree : {false, true}) {                                                 \
      SCOPED_TRACE(whole_tree ? "the tree" : "the pattern");                                      \
      ASSERT_TRUE(CreateDirectoryA("outside", nullptr));                                          \
      ASSERT_TRUE(CreateDirectoryA("tree", nullptr));                                             \
      std::ofstream("outside\\precious.txt") << "payroll";                                        \
      ASSERT_TRUE(SetFileAttributesA("outside\\precious.txt", FILE_ATTRIBUTE_READONLY));          \
      const DWORD marked = GetFileAttributesA("outside\\precious.txt");                           \
      ASSERT_NE(marked& FILE_ATTRIBUTE_READONLY, 0u);                                             \
      make_file("tree\\own.txt");                                                                 \
      const std::string tree_unix = unix_path("tree");                                            \
      ASSERT_TRUE(start_helper(                                                                   \
          {"symlink", unix_path("outside") + "/precious.txt", tree_unix + "/link.txt"}));         \
      ASSERT_TRUE(wait_for([] { return exists("tree\\link.txt"); }));                             \
                                                                                                  \
      std::int32_t result;                                                                        \
      {                                                                                           \
        const HiddenWineNames hidden;                                                             \
        result = whole_tree ? delete_tree("tree") : delete_files("tree\\*.txt");                  \
      }                                                                                           \
      EXPECT_EQ(result, -2);                                                                      \
      std::string content;                                                                        \
      std::ifstream("outside\\precious.txt") >> content;                                          \
      EXPECT_EQ(content, "payroll");                                                              \
      EXPECT_EQ(GetFileAttributesA("outside\\precious.txt"), marked);                             \
      /* The link goes through the helper: a Windows program would follow it. */                  \
      ASSERT_TRUE(start_helper({"remove", tree_unix}));                                           \
      ASSERT_TRUE(wait_for([] { return !exists("tree"); }));                                      \
      SetFileAttributesA("outside\\precious.txt", 0);                                             \
      clear_directory(scratch.path());                                                            \
    }                                                                                             \
  }

}  // namespace tarn::wine
