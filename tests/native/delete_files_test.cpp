#include "fsutil/delete_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_file_system.h"
#include "native/deletion_cases.h"
#include "native/widths.h"

namespace tarn::fsutil {
namespace {

using namespace deletion;

template <class Width>
using DelFile = OverWidths<Width>;
TYPED_TEST_SUITE(DelFile, Widths, WidthNames);

// Each file goes through its handle, in listing order; its attributes are cleared only where the
// system cannot be told to ignore read-only and refuses the file for it.
TYPED_TEST(DelFile, DeletesEachFileThroughItsHandleInListingOrderAndSkipsDirectories) {
  FakeTree& fs = this->fs;
  fs.add_file("C:\\work\\ro", kAttributeReadOnly);
  fs.add_directory("C:\\work\\sub");
  fs.add_file("C:\\work\\hs", kAttributeHidden | kAttributeSystem);
  EXPECT_EQ(this->width.delete_files("*.*"), 0);
  EXPECT_EQ(effects(fs), (Calls{"delete_node C:\\work\\ro", "set_attributes_of C:\\work\\ro",
                                "delete_node C:\\work\\ro", "delete_node C:\\work\\hs"}));
  EXPECT_EQ(fs.calls({"unknown_request"}), Calls{"unknown_request C:\\work\\ro"})
      << "a request refused as unknown is not asked again in the same call";
  EXPECT_EQ(fs.paths_under("C:\\work"), (Paths{"C:\\work", "C:\\work\\sub"}));
  EXPECT_EQ(this->width.delete_files("C:\\work\\*.*"), 0) << "only a directory is left";
  EXPECT_EQ(this->width.delete_files("C:\\work\\sub"), 0);
  EXPECT_TRUE(fs.exists("C:\\work\\sub"));
  EXPECT_TRUE(changes_by_path(fs).empty());
  EXPECT_EQ(fs.open_handles(), 0u);
  EXPECT_EQ(fs.open_searches(), 0u);
}

TYPED_TEST(DelFile, NothingToListDeletesNothing) {
  FakeTree& fs = this->fs;
  fs.add_file("C:\\work\\keep");
  for (const char* pattern : {"", "*.none", "C:\\missing\\*.*", "C:\\work\\keep\\*"}) {
    EXPECT_EQ(this->width.delete_files(pattern), -1) << pattern;
  }
  EXPECT_TRUE(effects(fs).empty());
  EXPECT_TRUE(fs.exists("C:\\work\\keep"));
  EXPECT_EQ(fs.open_handles(), 0u);
}

// A mask that ends in a dot matches the names without an extension, in both DLLs: the full
// path drops that dot, so the search must be asked the mask as written, or "*." is "*".
TYPED_TEST(DelFile, MaskEndingInADotTakesOnlyNamesWithoutAnExtension) {
  FakeTree& fs = this->fs;
  for (const char* name : {"C:\\work\\d\\plain", "C:\\work\\d\\a.txt", "C:\\work\\d\\b.ini"}) {
    fs.add_file(name);
  }
  PathBuffers<typename TypeParam::Char> buffers;
  EXPECT_EQ(this->width.list("d\\*.", buffers), 1);
  EXPECT_EQ(buffers.text(0), "C:\\work\\d\\plain");
  EXPECT_EQ(this->width.delete_files("C:\\work\\d\\*."), 0);
  EXPECT_EQ(fs.paths_under("C:\\work\\d"),
            (Paths{"C:\\work\\d", "C:\\work\\d\\a.txt", "C:\\work\\d\\b.ini"}));
  EXPECT_EQ(this->width.delete_files("d\\*."), -1) << "nothing without an extension is left";
}

TEST(DelFileNull, NullPatternDeletesNothing) {
  // The finder would take a null pattern as "*.*" in the current directory.
  AnsiWidth ansi;
  WideWidth wide;
  ansi.fs.tree.add_file("C:\\work\\keep");
  wide.fs.tree.add_file("C:\\work\\keep");
  EXPECT_EQ(del_file(ansi.fs, static_cast<const char*>(nullptr)), -1);
  EXPECT_EQ(del_file_w(wide.fs, static_cast<const char16_t*>(nullptr)), -1);
  EXPECT_TRUE(ansi.fs.tree.exists("C:\\work\\keep") && wide.fs.tree.exists("C:\\work\\keep"));
}

TYPED_TEST(DelFile, FailedDeletionStopsWithTheFileCleared) {
  FakeTree& fs = this->fs;
  fs.add_file("C:\\work\\1");
  fs.add_file("C:\\work\\2", kAttributeHidden);
  fs.add_file("C:\\work\\3", kAttributeReadOnly);
  fs.fail("delete_node", "C:\\work\\2", kErrorSharingViolation);
  EXPECT_EQ(this->width.delete_files("*.*"), -2);
  EXPECT_FALSE(fs.exists("C:\\work\\1"));
  EXPECT_EQ(fs.attributes_of("C:\\work\\2"), 0u);
  EXPECT_EQ(fs.attributes_of("C:\\work\\3"), kAttributeReadOnly);
}

TYPED_TEST(DelFile, FileHeldWithoutDeleteSharingStopsWithItsAttributesCleared) {
  FakeTree& fs = this->fs;
  fs.add_file("C:\\work\\d\\1.dat");
  fs.add_file("C:\\work\\d\\2.dat", kAttributeReadOnly);
  fs.add_file("C:\\work\\d\\3.dat", kAttributeHidden);
  fs.hold("C:\\work\\d\\2.dat");
  EXPECT_EQ(this->width.delete_files("d\\*.dat"), -2);
  EXPECT_EQ(fs.paths_under("C:\\work\\d"),
            (Paths{"C:\\work\\d", "C:\\work\\d\\2.dat", "C:\\work\\d\\3.dat"}));
  EXPECT_EQ(fs.attributes_of("C:\\work\\d\\2.dat"), 0u);
  EXPECT_EQ(fs.attributes_of("C:\\work\\d\\3.dat"), kAttributeHidden);
  EXPECT_EQ(fs.open_handles(), 0u);
}

// Deleting files needs no right to change the directory they are in.
TYPED_TEST(DelFile, DirectoryThatMayOnlyBeListedIsEmptiedOfItsMatches) {
  FakeTree& fs = this->fs;
  fs.add_file("C:\\work\\d\\a.txt", kAttributeReadOnly);
  fs.add_file("C:\\work\\d\\b.txt");
  fs.deny_changes("C:\\work\\d");
  EXPECT_EQ(this->width.delete_files("d\\*"), 0);
  EXPECT_EQ(fs.paths_under("C:\\work\\d"), Paths{"C:\\work\\d"});
}

// A match that is a link goes as a link; a link to a directory is a directory and stays. Where
// the platform opens a link as its target (Wine), the link cannot be told from its target but
// by the path behind the handle: it stays, and counts as a failed deletion.
TYPED_TEST(DelFile, MatchesThatAreLinksLeaveTheirTargetsAlone) {
  for (const bool follows : {false, true}) {
    TypeParam width;
    FakeTree& fs = width.tree();
    fs.follow_links_when_opening = follows;
    fs.add_file("C:\\data\\keep.txt", kAttributeReadOnly);
    fs.add_file("C:\\work\\d\\a.txt");
    fs.add_file_link("C:\\work\\d\\file-link.txt", "C:\\data\\keep.txt");
    fs.add_directory_link("C:\\work\\d\\dir-link.txt", "C:\\data");
    EXPECT_EQ(width.delete_files("d\\*.txt"), follows ? -2 : 0) << follows;
    EXPECT_FALSE(fs.exists("C:\\work\\d\\a.txt"));
    EXPECT_EQ(fs.exists("C:\\work\\d\\file-link.txt"), follows);
    EXPECT_TRUE(fs.exists("C:\\work\\d\\dir-link.txt"));
    EXPECT_EQ(fs.paths_under("C:\\data"), (Paths{"C:\\data", "C:\\data\\keep.txt"}));
    EXPECT_EQ(fs.attributes_of("C:\\data\\keep.txt"), kAttributeReadOnly);
    EXPECT_EQ(fs.open_handles(), 0u);
  }
}

// The directory of the pattern is the caller's to name: a link there is followed, as the
// pattern's path leads.
TYPED_TEST(DelFile, PatternThroughALinkTheCallerNamedIsFollowed) {
  FakeTree& fs = this->fs;
  fs.add_file("C:\\data\\a.txt");
  fs.add_file("C:\\data\\b.dat");
  fs.add_directory_link("C:\\work\\via", "C:\\data");
  EXPECT_EQ(this->width.delete_files("C:\\work\\via\\*.txt"), 0);
  EXPECT_EQ(fs.paths_under("C:\\data"), (Paths{"C:\\data", "C:\\data\\b.dat"}));
  EXPECT_EQ(this->width.delete_files("C:\\work\\via"), 0) << "the link itself is a directory";
  EXPECT_TRUE(fs.exists("C:\\work\\via"));
}

// Someone who can write to C:\work swaps the pattern's directory, or one of its files, for a
// link to C:\data (which holds files of the same names) atomically, before any one call that
// DelFile makes. Once the directory is open, every deletion stays in it: C:\data keeps every
// file and attribute. A swap before the open is the path the caller named at that moment, and
// the call then works in C:\data alone.
TYPED_TEST(DelFile, DirectoryOrMatchSwappedForALinkAtAnyMomentNeverReachesTheTarget) {
  auto build = [](FakeTree& fs) {
    for (const char* name : {"1.dat", "2.dat", "3.dat"}) {
      fs.add_file(std::string("C:\\work\\d\\") + name);
      fs.add_file(std::string("C:\\data\\") + name, kAttributeReadOnly);
    }
    fs.add_file("C:\\work\\d\\keep.txt");
    fs.add_file("C:\\data\\4.dat", kAttributeReadOnly);
  };
  const int swaps = swap_before_every_call<TypeParam>(
      build, [](TypeParam& width) { return width.delete_files("C:\\work\\d\\*.dat"); },
      {{"C:\\work\\d", "C:\\data"},
       {"C:\\work\\d\\2.dat", "C:\\data\\2.dat"},
       {"C:\\work\\d\\2.dat", "C:\\data"}},
      "CreateFile C:\\work\\d\\",
      [](FakeTree& fs, std::int32_t result, const Swap& swap, const Paths& data, bool before_open,
         const std::string& where) {
        EXPECT_TRUE(result == 0 || result == -2) << where << " gave " << result;
        if (swap.entry == "C:\\work\\d" && before_open) {
          EXPECT_EQ(fs.paths_under("C:\\data"), Paths{"C:\\data"}) << where;
          return;
        }
        EXPECT_EQ(fs.paths_under("C:\\data"), data) << where;
        for (const std::string& path : data) {
          if (path != "C:\\data") {
            EXPECT_EQ(fs.attributes_of(path), kAttributeReadOnly) << where << ": " << path;
          }
        }
      });
  EXPECT_GT(swaps, 50);
}

}  // namespace
}  // namespace tarn::fsutil
