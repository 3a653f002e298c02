// A file in a tree that is a second name (a hard link) of a file outside it, for each DLL:
// tarn.dll's program runs these cases with DelFile and DelDir, tarnw.dll's with DelFileW and
// DelDirW, through SHARED_ATTRIBUTES_TESTS(Fixture). Both names share one set of attributes, so
// clearing them to delete the name in the tree would change the file outside it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "wine/fsutil_helpers.h"
#include "wine/tarn_dll.h"

namespace tarn::wine {

class SharedAttributes : public testing::Test {
 protected:
  virtual std::int32_t delete_files(const std::string& pattern) = 0;
  virtual std::int32_t delete_tree(const std::string& path) = 0;
  ScratchDirectory scratch;
};

#define SHARED_ATTRIBUTES_TESTS(Fixture)                                                       \
  TEST_F(Fixture, FileWithAnotherNameOutsideTheTreeKeepsItsAttributes) {                       \
    constexpr DWORD kShared = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;                 \
    for (const bool whole_tree : {false, true}) {                                              \
      SCOPED_TRACE(whole_tree ? "the tree" : "the pattern");                                   \
      ASSERT_TRUE(CreateDirectoryA("outside", nullptr));                                       \
      ASSERT_TRUE(CreateDirectoryA("tree", nullptr));                                          \
      make_file("outside\\precious.cfg");                                                      \
      ASSERT_TRUE(CreateHardLinkA("tree\\second-name.cfg", "outside\\precious.cfg", nullptr)); \
      ASSERT_TRUE(SetFileAttributesA("outside\\precious.cfg", kShared));                       \
      const DWORD before = GetFileAttributesA("outside\\precious.cfg");                        \
      ASSERT_NE(before & FILE_ATTRIBUTE_READONLY, 0u);                                         \
      make_file("tree\\own.cfg", FILE_ATTRIBUTE_READONLY);                                     \
                                                                                               \
      const std::int32_t result =                                                              \
          whole_tree ? delete_tree("tree") : delete_files("tree\\*.cfg");                      \
      /* Deleted as it is where the system can ignore read-only (Windows 10 1809 on), else */  \
      /* left with everything as it was. */                                                    \
      EXPECT_TRUE(result == 0 || result == -2) << result;                                      \
      EXPECT_EQ(exists("tree\\second-name.cfg"), result != 0);                                 \
      EXPECT_EQ(GetFileAttributesA("outside\\precious.cfg"), before);                          \
      clear_directory(scratch.path());                                                         \
    }                                                                                          \
  }

}  // namespace tarn::wine
