/*
 * Tests PatternFinder over a fake tree holding C:\work\d with two files and a subdirectory.
 * resolve_pattern first turns a code-page pattern into a ResolvedPattern that carries the full
 * folder. start then opens one search, and find_next steps through its entries. file_name,
 * file_path, is_dots and matches_mask read the current entry. A finder refuses to start while a
 * search is open, so the helpers close it before starting again.
 */
#include "fsutil/finder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "fsutil/code_page_edge.h"

namespace tarn::fsutil {
namespace {

using fakes::FakeFileSystem;
using fakes::utf8;

// One inspected entry; the defaulted == lets a whole run be compared with an expected vector at
// once.
struct Seen {
  std::string name;
  bool dots;
  bool directory;
  std::string path;
  bool operator==(const Seen&) const = default;
};

// Runs the loop every user of the finder runs and returns what it inspected.
std::vector<Seen> enumerate(PatternFinder& finder) {
  std::vector<Seen> seen;
  std::u16string path;
  bool more;
  // find_next makes the next entry current and returns whether another follows it, so the body
  // still reads the entry on the call that returns false; a single match yields one pass.
  do {
    more = finder.find_next();
    finder.file_path(path);
    seen.push_back({utf8(finder.file_name()), finder.is_dots(),
                    finder.matches_mask(kAttributeDirectory), utf8(path)});
  } while (more);
  return seen;
}

class Finder : public testing::Test {
 protected:
  void SetUp() override {
    fs.add_file("C:\\work\\d\\b.txt");
    fs.add_file("C:\\work\\d\\a");
    fs.add_directory("C:\\work\\d\\sub");
  }
  // Starts `on` over `pattern` as tarn.dll's edge resolves it (the search asked the pattern as
  // written, the folder taken from its full path), closing the search before.
  bool find_with(PatternFinder& on, const std::string& pattern) {
    on.close();
    return resolve_pattern(paths, pattern.c_str(), resolved) && on.start(resolved);
  }
  bool find(const std::string& pattern) { return find_with(finder, pattern); }

  FakeFileSystem paths;
  // Declared after paths, so it binds to an initialized tree; finder likewise must follow paths.
  fakes::FakeTree& fs = paths.tree;
  ResolvedPattern resolved;
  PatternFinder finder{paths};
};

TEST_F(Finder, InspectsEveryEntryOnceInListingOrder) {
  ASSERT_TRUE(find("C:\\work\\d\\*.*"));
  // Dots come first, then the order the fake lists entries in (b.txt before a, not sorted), with
  // sub last.
  const std::vector<Seen> expected = {
      {".", true, true, "C:\\work\\d\\."},           {"..", true, true, "C:\\work\\d\\.."},
      {"b.txt", false, false, "C:\\work\\d\\b.txt"}, {"a", false, false, "C:\\work\\d\\a"},
      {"sub", false, true, "C:\\work\\d\\sub"},
  };
  EXPECT_EQ(enumerate(finder), expected);
}

TEST_F(Finder, RelativeAndSlashedPatternsGiveAbsoluteBackslashedPaths) {
  // Relative, slashed, drive-relative and parent-relative spellings all reach C:\work\d from the
  // fake's current directory; only b.txt matches *.txt.
  for (const char* pattern : {"d\\*.txt", "C:/work/d/*.txt", "C:d\\*.txt", "..\\work\\d\\*.txt"}) {
    ASSERT_TRUE(find(pattern)) << pattern;
    const std::vector<Seen> expected = {{"b.txt", false, false, "C:\\work\\d\\b.txt"}};
    EXPECT_EQ(enumerate(finder), expected) << pattern;
  }
}

TEST_F(Finder, SingleEntriesAndTheDriveRoot) {
  ASSERT_TRUE(find("C:\\work\\d\\a"));
  EXPECT_EQ(enumerate(finder), (std::vector<Seen>{{"a", false, false, "C:\\work\\d\\a"}}));

  // A name without wildcards yields that entry itself, not the directory's contents.
  ASSERT_TRUE(find("C:\\work"));  // a directory named without wildcards
  EXPECT_EQ(enumerate(finder), (std::vector<Seen>{{"work", false, true, "C:\\work"}}));

  // The folder is "C:\\", and the name follows it. A drive root lists no dots.
  ASSERT_TRUE(find("C:\\*.*"));
  EXPECT_EQ(enumerate(finder), (std::vector<Seen>{{"work", false, true, "C:\\work"}}));
}

// The folder is known before any search starts (DelFile opens it in between), and a search
// starts once.
TEST_F(Finder, ResolvesTheFolderBeforeTheSearchAndStartsItOnce) {
  ASSERT_TRUE(resolve_pattern(paths, "d\\*.txt", resolved));
  EXPECT_EQ(utf8(resolved.folder), "C:\\work\\d\\");
  EXPECT_TRUE(fs.calls({"FindFirstFile"}).empty());
  EXPECT_TRUE(finder.start(resolved));
  EXPECT_EQ(utf8(finder.folder()), "C:\\work\\d\\");
  // The refused second start asks the platform nothing, so FindFirstFile is still counted once.
  EXPECT_FALSE(finder.start(resolved)) << "a second search would leave the first open";
  EXPECT_EQ(fs.calls({"FindFirstFile"}).size(), 1u);
  finder.close();
  EXPECT_EQ(fs.open_searches(), 0u);
}

TEST_F(Finder, FailedSearchLeavesNoEntryAndKeepsTheError) {
  EXPECT_FALSE(find("C:\\work\\d\\*.none"));
  EXPECT_EQ(fs.last_error(), kErrorFileNotFound);
  // With no current entry every accessor reports nothing, even a mask with all bits set.
  EXPECT_FALSE(finder.find_next());
  EXPECT_FALSE(finder.is_dots());
  EXPECT_FALSE(finder.matches_mask(~0u));
  EXPECT_EQ(finder.file_name(), u"");

  fs.fail("FindFirstFile", "C:\\work\\d\\*.*", kErrorAccessDenied);
  EXPECT_FALSE(find("C:\\work\\d\\*.*"));
  EXPECT_EQ(fs.last_error(), kErrorAccessDenied);
  EXPECT_EQ(fs.open_searches(), 0u);
}

TEST_F(Finder, ClosesBeforeSearchingAgainAndStaysOnTheLastEntry) {
  {
    PatternFinder scoped(paths);
    ResolvedPattern first;
    ASSERT_TRUE(resolve_pattern(paths, "C:\\work\\d\\a", first) && scoped.start(first));
    ASSERT_TRUE(find_with(scoped, "C:\\work\\d\\*.txt"));
    // find_with closed the first search before starting the second, so only one is open.
    EXPECT_EQ(fs.open_searches(), 1u);
    EXPECT_FALSE(scoped.find_next());
    EXPECT_FALSE(scoped.find_next());
    EXPECT_EQ(scoped.file_name(), u"b.txt");
    // Once the end is known, the second find_next does not ask the platform again.
    EXPECT_EQ(fs.calls({"FindNextFile"}).size(), 1u) << "asked again after the end";
  }
  EXPECT_EQ(fs.open_searches(), 0u);
  // One close came from find_with ending the first search, one from scoped leaving its block.
  EXPECT_EQ(fs.calls({"FindClose"}).size(), 2u);
}

TEST_F(Finder, FetchErrorEndsTheListingQuietly) {
  // The fake stops listing after three entries, so b.txt is the last one seen and no error
  // surfaces.
  fs.end_listing_after("C:\\work\\d", 3);
  ASSERT_TRUE(find("C:\\work\\d\\*.*"));
  EXPECT_EQ(enumerate(finder).back().name, "b.txt");
}

}  // namespace
}  // namespace tarn::fsutil
