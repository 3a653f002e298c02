#include "fsutil/remove_tree.h"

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

// C:\work\t holds f1, s1\g, f2 and the empty s2, listed in that order, beside C:\work\sibling.
void add_tree(FakeTree& fs) {
  fs.add_file("C:\\work\\t\\f1", kAttributeReadOnly);
  fs.add_file("C:\\work\\t\\s1\\g");
  fs.add_file("C:\\work\\t\\f2");
  fs.add_directory("C:\\work\\t\\s2");
  fs.add_file("C:\\work\\sibling");
}

template <class Width>
class DelDir : public OverWidths<Width> {
 protected:
  DelDir() { add_tree(this->fs); }
};
TYPED_TEST_SUITE(DelDir, Widths, WidthNames);

// The tests of one width only: path spellings that only ANSI has, and double-byte names.
class AnsiDelDir : public testing::Test {
 protected:
  AnsiDelDir() { add_tree(fs); }
  fakes::FakeFileSystem paths;
  FakeTree& fs = paths.tree;
};

TYPED_TEST(DelDir, FilesFirstThenSubdirectoriesDepthFirstThenTheDirectory) {
  FakeTree& fs = this->fs;
  EXPECT_EQ(this->width.delete_tree("t\\"), 0);
  EXPECT_EQ(effects(fs), (Calls{"delete_node C:\\work\\t\\f1", "set_attributes_of C:\\work\\t\\f1",
                                "delete_node C:\\work\\t\\f1", "delete_node C:\\work\\t\\f2",
                                "delete_node C:\\work\\t\\s1\\g", "delete_node C:\\work\\t\\s1",
                                "delete_node C:\\work\\t\\s2", "delete_node C:\\work\\t"}));
  EXPECT_EQ(fs.paths_under("C:\\work"), (Paths{"C:\\work", "C:\\work\\sibling"}));
  EXPECT_EQ(fs.open_searches(), 0u);
}

TYPED_TEST(DelDir, EachFailureCodeAndWhatItLeaves) {
  struct Case {
    const char* name;
    std::function<void(FakeTree&)> script;
    const char* path;
    int expected;
    Paths left;
  };
  const std::string level = "C:\\work\\t";
  const Paths whole = {"C:\\work\\t",     "C:\\work\\t\\f1",    "C:\\work\\t\\f2",
                       "C:\\work\\t\\s1", "C:\\work\\t\\s1\\g", "C:\\work\\t\\s2"};
  const Paths files_gone = {"C:\\work\\t", "C:\\work\\t\\s1", "C:\\work\\t\\s1\\g",
                            "C:\\work\\t\\s2"};
  const Case cases[] = {
      {"missing directory", [](FakeTree&) {}, "C:\\work\\none", -2, whole},
      {"a file", [](FakeTree&) {}, "C:\\work\\sibling", -2, whole},
      {"deletion fails deep down",
       [](FakeTree& fs) { fs.fail("delete_node", "C:\\work\\t\\s1\\g", kErrorSharingViolation); },
       "C:\\work\\t", -2, files_gone},
      {"second listing fails",
       [&](FakeTree& fs) {
         fs.when("list_close " + level,
                 [&fs, level] { fs.fail("list_first", level, kErrorAccessDenied); });
       },
       "C:\\work\\t", -1, files_gone},
      {"file created between the passes",
       [&](FakeTree& fs) {
         fs.when("list_close " + level, [&fs] { fs.add_file("C:\\work\\t\\late"); });
       },
       "C:\\work\\t",
       -3,
       {"C:\\work\\t", "C:\\work\\t\\late"}},
      {"first listing ended early",  // it saw f1 only; the second sees s1, then f2
       [](FakeTree& fs) { fs.end_listing_after("C:\\work\\t", 3); },
       "C:\\work\\t",
       -3,
       {"C:\\work\\t", "C:\\work\\t\\f2", "C:\\work\\t\\s2"}},
      {"directory itself stays",
       [](FakeTree& fs) { fs.fail("delete_node", "C:\\work\\t", kErrorSharingViolation); },
       "C:\\work\\t",
       -4,
       {"C:\\work\\t"}},
      {"subdirectory stays",
       [](FakeTree& fs) { fs.fail("delete_node", "C:\\work\\t\\s2", kErrorAccessDenied); },
       "C:\\work\\t",
       -4,
       {"C:\\work\\t", "C:\\work\\t\\s2"}},
  };
  for (const Case& c : cases) {
    TypeParam width;
    FakeTree& fresh = width.tree();
    add_tree(fresh);
    c.script(fresh);
    EXPECT_EQ(width.delete_tree(c.path), c.expected) << c.name;
    EXPECT_EQ(fresh.paths_under("C:\\work\\t"), c.left) << c.name;
    EXPECT_TRUE(fresh.exists("C:\\work\\sibling")) << c.name;
    EXPECT_EQ(fresh.open_searches(), 0u) << c.name;
  }
}

TYPED_TEST(DelDir, FailedRemovalLeavesTheDirectoryWithAttributesCleared) {
  FakeTree& fs = this->fs;
  fs.add_directory("C:\\work\\t", kAttributeReadOnly | kAttributeHidden);
  fs.fail("delete_node", "C:\\work\\t", kErrorSharingViolation);
  EXPECT_EQ(this->width.delete_tree("C:\\work\\t"), -4);
  EXPECT_EQ(fs.attributes_of("C:\\work\\t"), kAttributeDirectory);
}

TEST_F(AnsiDelDir, RefusesDrivesAndSharesWithoutTouchingAnything) {
  fs.add_directory("\\\\server\\share\\d");
  fs.add_file("C:\\rootfile");
  for (const char* root : {"", "\\", "/", "C:", "C:\\", "C:/", "C:\\\\", "..", "..\\", "t\\..\\..",
                           "\\\\server\\share", "\\\\server\\share\\", "\\\\server"}) {
    EXPECT_EQ(del_dir(paths, root), -2) << root;
  }
  EXPECT_EQ(del_dir(paths, static_cast<const char*>(nullptr)), -2);
  EXPECT_TRUE(fs.calls({"list_first", "set_attributes_of", "delete_node"}).empty());
}

TYPED_TEST(DelDir, RemovesLinksWithoutEnteringThem) {
  FakeTree& fs = this->fs;
  fs.add_file("C:\\data\\keep.txt");
  fs.add_directory_link("C:\\work\\t\\s1\\link", "C:\\data");
  fs.add_file_link("C:\\work\\t\\file-link", "C:\\data\\keep.txt");
  fs.add_directory_link("C:\\work\\top-link", "C:\\data");
  EXPECT_EQ(this->width.delete_tree("C:\\work\\t"), 0);
  EXPECT_EQ(this->width.delete_tree("C:\\work\\top-link\\"), 0);
  EXPECT_FALSE(fs.exists("C:\\work\\t"));
  EXPECT_FALSE(fs.exists("C:\\work\\top-link"));
  EXPECT_EQ(fs.paths_under("C:\\data"), (Paths{"C:\\data", "C:\\data\\keep.txt"}));
  for (const std::string& call : fs.calls({"list_first", "set_attributes_of"})) {
    EXPECT_EQ(call.find("link"), std::string::npos) << call;
  }
  EXPECT_TRUE(changes_by_path(fs).empty());
}

TEST_F(AnsiDelDir, RefusesVolumeRootsSpeltAsDevicePaths) {
  fs.add_alias("\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1", "C:\\");
  for (const char* root :
       {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1",
        "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\",
        "\\\\?\\Volume{0b1ee5e0-0000-0000-0000-100000000000}\\", "\\\\.\\C:\\", "\\\\?\\C:\\"}) {
    EXPECT_EQ(del_dir(paths, root), -2) << root;
  }
  EXPECT_TRUE(fs.calls({"list_first", "set_attributes_of", "delete_node"}).empty());
  EXPECT_EQ(fs.open_handles(), 0u);
  // The same device path below the root names an ordinary directory.
  EXPECT_EQ(del_dir(paths, "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\work\\t"), 0);
  EXPECT_FALSE(fs.exists("C:\\work\\t"));
}

TYPED_TEST(DelDir, CurrentDirectoryInsideTheTreeIsEmptiedAndStays) {
  FakeTree& fs = this->fs;
  fs.set_current_directory("C:\\work\\t\\s2");
  EXPECT_EQ(this->width.delete_tree("C:\\work\\t"), -4);
  EXPECT_EQ(fs.paths_under("C:\\work\\t"), (Paths{"C:\\work\\t", "C:\\work\\t\\s2"}));
  EXPECT_EQ(fs.open_handles(), 0u);
}

TYPED_TEST(DelDir, FileHeldWithoutDeleteSharingStopsTheWalkWithItsAttributesCleared) {
  FakeTree& fs = this->fs;
  fs.add_file("C:\\work\\t\\s1\\deep\\held", kAttributeReadOnly);
  fs.add_file("C:\\work\\t\\s1\\deep\\later");
  fs.hold("C:\\work\\t\\s1\\deep\\held");
  EXPECT_EQ(this->width.delete_tree("C:\\work\\t"), -2);
  EXPECT_EQ(fs.attributes_of("C:\\work\\t\\s1\\deep\\held"), 0u);
  EXPECT_EQ(
      fs.paths_under("C:\\work\\t"),
      (Paths{"C:\\work\\t", "C:\\work\\t\\s1", "C:\\work\\t\\s1\\deep",
             "C:\\work\\t\\s1\\deep\\held", "C:\\work\\t\\s1\\deep\\later", "C:\\work\\t\\s2"}));
  EXPECT_EQ(fs.open_handles(), 0u);
}

// Another thread moves the current directory while the walk runs: the walk stays on the tree
// the call named.
TEST_F(AnsiDelDir, CurrentDirectoryChangingDuringTheWalkDoesNotRedirectIt) {
  fs.add_file("C:\\other\\t\\f1");
  fs.add_file("C:\\other\\t\\s1\\g");
  fs.add_directory("C:\\other\\t\\s2");
  const Paths other = fs.paths_under("C:\\other");
  for (const std::string moment :
       {"GetFileAttributes C:\\work\\t", "CreateFile C:\\work\\t", "list_close C:\\work\\t",
        "open_at C:\\work\\t\\s1", "delete_node C:\\work\\t"}) {
    fakes::FakeFileSystem fresh_paths;
    FakeTree& fresh = fresh_paths.tree;
    add_tree(fresh);
    fresh.add_file("C:\\other\\t\\f1");
    fresh.add_file("C:\\other\\t\\s1\\g");
    fresh.add_directory("C:\\other\\t\\s2");
    fresh.when(moment, [&fresh] { fresh.set_current_directory("C:\\other"); });
    EXPECT_EQ(del_dir(fresh_paths, "t"), 0) << moment;
    EXPECT_FALSE(fresh.exists("C:\\work\\t")) << moment;
    EXPECT_EQ(fresh.paths_under("C:\\other"), other) << moment;
  }
}

// A link that the platform follows although asked not to, as Wine 8 does with a Unix symbolic
// link: listed as a directory reparse point, opened as its target. The walk must not enter it,
// and cannot remove it as a link: it stays, and so does everything behind it.
TYPED_TEST(DelDir, LinkOpenedAsItsTargetIsLeftAlone) {
  FakeTree& fs = this->fs;
  fs.follow_links_when_opening = true;
  fs.add_file("C:\\data\\keep.txt", kAttributeReadOnly);
  fs.add_directory_link("C:\\work\\t\\s1\\link", "C:\\data");
  fs.add_directory_link("C:\\work\\top-link", "C:\\data");
  EXPECT_EQ(this->width.delete_tree("C:\\work\\t"), -4);
  EXPECT_EQ(fs.paths_under("C:\\work\\t\\s1"), (Paths{"C:\\work\\t\\s1", "C:\\work\\t\\s1\\link"}));
  // A link to a file is listed as that file, with its identity: only the handle's path shows
  // where the open led.
  fs.add_file_link("C:\\work\\t\\s1\\file-link", "C:\\data\\keep.txt");
  EXPECT_EQ(this->width.delete_tree("C:\\work\\t\\s1"), -2);
  EXPECT_TRUE(fs.exists("C:\\work\\t\\s1\\file-link"));
  EXPECT_EQ(this->width.delete_tree("C:\\work\\top-link"), -4);
  EXPECT_TRUE(fs.exists("C:\\work\\top-link"));
  EXPECT_EQ(fs.paths_under("C:\\data"), (Paths{"C:\\data", "C:\\data\\keep.txt"}));
  EXPECT_EQ(fs.attributes_of("C:\\data\\keep.txt"), kAttributeReadOnly);
  EXPECT_EQ(fs.open_handles(), 0u);
}

// Someone who can write inside the tree swaps an entry for a link to C:\data, atomically, at
// any moment of the walk: before each call the walk makes, each entry of the tree in turn. On a
// platform that opens a link as itself and on one that follows it, nothing behind the link is
// touched, and nothing outside the tree.
TYPED_TEST(DelDir, EntrySwappedForALinkAtAnyMomentNeverReachesTheTarget) {
  auto build = [](FakeTree& fs) {
    add_tree(fs);
    fs.add_file("C:\\work\\t\\s1\\inner\\h");
    fs.add_file("C:\\data\\keep.txt", kAttributeReadOnly);
    fs.add_file("C:\\data\\sub\\more.txt");
  };
  // Each entry swapped for a link to the folder, and each file for a link to a file there.
  const int swaps = swap_before_every_call<TypeParam>(
      build, [](TypeParam& width) { return width.delete_tree("C:\\work\\t"); },
      {{"C:\\work\\t", "C:\\data"},
       {"C:\\work\\t\\f1", "C:\\data"},
       {"C:\\work\\t\\f1", "C:\\data\\keep.txt"},
       {"C:\\work\\t\\s1", "C:\\data"},
       {"C:\\work\\t\\s1\\g", "C:\\data\\keep.txt"},
       {"C:\\work\\t\\s1\\inner", "C:\\data"},
       {"C:\\work\\t\\s2", "C:\\data"}},
      "",
      [](FakeTree& fs, std::int32_t result, const Swap&, const Paths& data, bool,
         const std::string& where) {
        EXPECT_TRUE(result <= 0 && result >= -4) << where;
        EXPECT_EQ(fs.paths_under("C:\\data"), data) << where;
        EXPECT_EQ(fs.attributes_of("C:\\data\\keep.txt"), kAttributeReadOnly) << where;
        EXPECT_TRUE(fs.exists("C:\\work\\sibling")) << where;
      });
  EXPECT_GT(swaps, 100);
}

// A file in the tree that is a second name of a file outside it shares that file's attributes:
// they are never cleared. It goes as it is where the platform can delete a read-only file, and
// otherwise stays, counting as a failed deletion.
TYPED_TEST(DelDir, FileWithOtherNamesKeepsTheirAttributes) {
  constexpr std::uint32_t kShared = kAttributeReadOnly | kAttributeHidden;
  for (const bool deletes_read_only : {false, true}) {
    for (const bool whole_tree : {false, true}) {
      TypeParam width;
      FakeTree& fs = width.tree();
      fs.deletes_read_only = deletes_read_only;
      fs.add_file("C:\\outside\\precious.cfg", kShared);
      fs.add_directory("C:\\work\\tree");
      fs.add_hard_link("C:\\work\\tree\\second-name.cfg", "C:\\outside\\precious.cfg");
      fs.add_file("C:\\work\\tree\\own.cfg", kAttributeReadOnly);
      const std::int32_t result = whole_tree ? width.delete_tree("C:\\work\\tree")
                                             : width.delete_files("C:\\work\\tree\\*.cfg");
      const std::string where = std::string(whole_tree ? "DelDir" : "DelFile") +
                                (deletes_read_only ? ", read-only deletable" : "");
      EXPECT_EQ(fs.attributes_of("C:\\outside\\precious.cfg"), kShared) << where;
      EXPECT_EQ(result, deletes_read_only ? 0 : -2) << where;
      EXPECT_EQ(fs.exists("C:\\work\\tree\\second-name.cfg"), !deletes_read_only) << where;
      EXPECT_TRUE(fs.exists("C:\\outside\\precious.cfg")) << where;
      for (const std::string& call : fs.calls({"set_attributes_of"})) {
        EXPECT_EQ(call.find("second-name"), std::string::npos) << where << ": " << call;
      }
    }
  }
}

// Where the volume gives every file the ID 0, or all ones, identities tell nothing: each entry
// the walk opens is checked by the path behind its handle, and a link followed is still caught;
// each name the walk opens again to prove the levels is asked what it holds.
TYPED_TEST(DelDir, VolumeWithoutIdentitiesChecksEachEntryByPath) {
  for (const auto identities : {FakeTree::Identities::kZero, FakeTree::Identities::kAllOnes}) {
    for (const bool follows : {false, true}) {
      TypeParam width;
      FakeTree& fs = width.tree();
      add_tree(fs);
      fs.identities = identities;
      fs.follow_links_when_opening = follows;
      fs.add_file("C:\\data\\keep.txt");
      fs.add_directory_link("C:\\work\\t\\s2\\link", "C:\\data");
      const std::int32_t result = width.delete_tree("C:\\work\\t");
      EXPECT_EQ(result, follows ? -4 : 0);
      EXPECT_EQ(fs.paths_under("C:\\data"), (Paths{"C:\\data", "C:\\data\\keep.txt"}));
      EXPECT_GE(fs.calls({"describe", "inspect", "query"}).size(), fs.calls({"open_at"}).size())
          << "every entry opened is asked what it is";
    }
  }
}

// Per entry the walk makes the calls the system's own delete makes (open, one question,
// delete, close) and no more: a plain file with one name that is not read-only takes four. A
// directory is asked what it is, and where it is only when no file deleted in it proved its path:
// an empty one takes thirteen calls (open, what it is, its two listings, where it is, delete,
// close). The numbers are pinned, so that a change that adds a call per entry shows here.
TYPED_TEST(DelDir, CallsPerFileAndPerDirectoryArePinned) {
  const auto calls_on = [](const FakeTree& fs, const std::string& path) {
    return std::count_if(fs.calls().begin(), fs.calls().end(), [&](const std::string& call) {
      return call.size() > path.size() && call.ends_with(" " + path);
    });
  };
  for (const bool deletes_read_only : {true, false}) {
    TypeParam width;
    FakeTree& fs = width.tree();
    fs.deletes_read_only = deletes_read_only;
    fs.add_file("C:\\work\\t\\first");  // where a request unknown to the volume is learned
    fs.add_file("C:\\work\\t\\plain");
    fs.add_directory("C:\\work\\t\\empty");
    fs.add_file("C:\\work\\t\\full\\plain");
    fs.add_file("C:\\work\\u\\first");
    fs.add_file("C:\\work\\u\\plain");
    EXPECT_EQ(width.delete_tree("C:\\work\\t"), 0);
    EXPECT_EQ(calls_on(fs, "C:\\work\\t\\plain"), 4) << fs.calls().size();
    EXPECT_EQ(calls_on(fs, "C:\\work\\t\\empty"), 13);
    EXPECT_EQ(std::count(fs.calls().begin(), fs.calls().end(), "describe C:\\work\\t\\full"), 0)
        << "the file deleted in it proved its path";
    EXPECT_EQ(calls_on(fs, "C:\\work\\t\\full\\plain"), 4);
    EXPECT_EQ(width.delete_files("C:\\work\\u\\*"), 0);
    EXPECT_EQ(calls_on(fs, "C:\\work\\u\\plain"), 4);
  }
}

// What a volume refuses as unknown lowers the requests of that call only: another volume, or a
// later call, is asked the richest request again, and deletes a read-only file without changing
// its attributes.
TYPED_TEST(DelDir, OneVolumeRefusingARequestLowersNothingElse) {
  FakeTree& fs = this->fs;
  fs.deletes_read_only = true;
  fs.refuse_ignoring_read_only_on("D:");
  fs.add_file("D:\\old\\a.txt", kAttributeReadOnly);
  fs.add_file("D:\\old\\b.txt", kAttributeReadOnly);
  EXPECT_EQ(this->width.delete_tree("D:\\old"), 0);
  EXPECT_EQ(fs.calls({"unknown_request"}), Calls{"unknown_request D:\\old\\a.txt"});
  EXPECT_EQ(fs.calls({"set_attributes_of"}).size(), 2u);
  EXPECT_EQ(this->width.delete_tree("C:\\work\\t"), 0);
  EXPECT_EQ(fs.calls({"unknown_request"}).size(), 1u);
  EXPECT_EQ(fs.calls({"set_attributes_of"}).size(), 2u) << "read-only f1 went as it was";
  EXPECT_FALSE(fs.exists("C:\\work\\t"));
}

// A case-sensitive folder may hold names that differ only in case: the top is the entry of
// exactly its name, wherever it stands in the listing, not the first one alike in letters.
TYPED_TEST(DelDir, TopIsTheEntryOfExactlyItsNameBesideOneThatDiffersInCase) {
  FakeTree& fs = this->fs;
  fs.add_file("C:\\work\\Foo\\keep.txt");
  fs.add_file("C:\\work\\foo\\old.txt");
  EXPECT_EQ(this->width.delete_tree("C:\\work\\foo"), 0);
  EXPECT_FALSE(fs.exists("C:\\work\\foo"));
  EXPECT_EQ(fs.paths_under("C:\\work\\Foo"), (Paths{"C:\\work\\Foo", "C:\\work\\Foo\\keep.txt"}));
}

// ReFS gives 128-bit IDs: a directory swapped, between the listing and the open, for another
// whose ID differs only above the low 64 bits is not the one listed.
TYPED_TEST(DelDir, IdentitiesDifferingAboveTheLow64BitsAreDifferentFiles) {
  FakeTree& fs = this->fs;
  fs.add_file("C:\\elsewhere\\keep.txt");
  fs.report_id("C:\\work\\t\\s2", FileId{0x1234, 7});
  fs.report_id("C:\\elsewhere", FileId{0x1234, 8});
  fs.when("open_at C:\\work\\t\\s2", [&fs] { fs.exchange("C:\\work\\t\\s2", "C:\\elsewhere"); });
  EXPECT_EQ(this->width.delete_tree("C:\\work\\t"), -4);
  EXPECT_TRUE(fs.exists("C:\\work\\t\\s2\\keep.txt")) << "what was moved in stays untouched";
}

// The top named through a link to a folder beside it: opened in its parent as itself, the link
// is what it is, whatever the platform makes of the open; the folder is never entered.
TYPED_TEST(DelDir, TopThatIsALinkToASiblingLeavesTheSiblingAlone) {
  for (const bool follows : {false, true}) {
    TypeParam width;
    FakeTree& fs = width.tree();
    fs.follow_links_when_opening = follows;
    fs.add_file("C:\\work\\target\\precious.txt");
    fs.add_directory_link("C:\\work\\top-link", "C:\\work\\target");
    const std::int32_t result = width.delete_tree("C:\\work\\top-link\\");
    EXPECT_EQ(result, follows ? -4 : 0);
    EXPECT_TRUE(fs.exists("C:\\work\\target\\precious.txt"));
    EXPECT_EQ(fs.open_handles(), 0u);
  }
}

TEST(DelDirDoubleByte, NameEndingInByte5CStaysWhole) {
  // U+4E57 is 0x81 0x5C in code page 936: the path given ends in a byte 0x5C that is no
  // backslash. The tree and its log are UTF-8.
  fakes::FakeFileSystem paths;
  paths.code_page = "CP936";
  FakeTree& fs = paths.tree;
  const std::string given = "C:\\work\\\x81\x5C", jo = "C:\\work\\\xE4\xB9\x97";
  fs.add_file(jo + "\\f.txt");
  fs.add_file(jo + "\\sub\\g.txt");
  fs.add_file("C:\\work\\keep.txt");
  EXPECT_EQ(del_dir(paths, given.c_str()), 0);
  EXPECT_FALSE(fs.exists(jo));
  EXPECT_TRUE(fs.exists("C:\\work\\keep.txt"));
  const Calls listed = fs.calls({"list_first"});
  EXPECT_NE(std::find(listed.begin(), listed.end(), "list_first " + jo), listed.end());

  fs.add_file(jo + "\\f.txt");
  EXPECT_EQ(del_dir(paths, (given + "\\").c_str()), 0);
  EXPECT_FALSE(fs.exists(jo));
}

}  // namespace
}  // namespace tarn::fsutil
