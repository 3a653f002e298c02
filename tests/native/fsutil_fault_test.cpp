// Faults in the file utilities, for both widths: every file-system call of each export fails in
// turn, by its failure value (ERROR_ACCESS_DENIED) and by std::bad_alloc. Each ends in a result
// the export defines (its failure result after a throw), with every search and handle closed,
// nothing changed outside what the export may change, and no caller buffer written beyond the
// files it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "fakes/failing_allocation.h"
#include "fakes/fake_tree.h"
#include "frame/guard.h"
#include "fsutil/utf16_edge.h"
#include "native/widths.h"

namespace tarn::fsutil {
namespace {

using fakes::FakeTree;
using fakes::FaultPlan;
using Paths = std::vector<std::string>;

void add_tree(FakeTree& fs) {
  fs.add_file("C:\\work\\keep.txt");
  fs.add_file("C:\\work\\t\\a.txt", kAttributeReadOnly);
  fs.add_file("C:\\work\\t\\b.dat");
  fs.add_file("C:\\work\\t\\z.txt", kAttributeHidden);
  fs.add_file("C:\\work\\t\\sub\\c.txt");
  fs.add_directory("C:\\work\\t\\sub\\deeper");
}

template <class Width>
struct ExportCase {
  const char* name;
  std::int32_t on_failure;         // what the export gives back when anything throws
  std::set<std::int32_t> results;  // every result it may give; counts are checked below
  std::function<std::int32_t(Width&, PathBuffers<typename Width::Char>&)> run;
  std::function<bool(const std::string&)> may_vanish;  // a path the export may remove
  std::function<bool(const std::string&)> may_appear;  // a path the export may create
  bool fills_buffers = false;  // whether its result counts the caller buffers it wrote
};

bool never(const std::string&) { return false; }

template <class Width>
std::vector<ExportCase<Width>> export_cases() {
  std::vector<ExportCase<Width>> cases = {
      {"CreateDir",
       -1,
       {0, -1},
       [](Width& width, auto&) { return width.create_dir("C:\\work\\t\\n\\x"); },
       never,
       [](const std::string& p) { return p == "C:\\work\\t\\n" || p == "C:\\work\\t\\n\\x"; }},
      {"DelFile",
       -2,
       {0, -1, -2},
       [](Width& width, auto&) { return width.delete_files("C:\\work\\t\\*.txt"); },
       [](const std::string& p) { return p == "C:\\work\\t\\a.txt" || p == "C:\\work\\t\\z.txt"; },
       never},
      {"DelDir",
       -2,
       {0, -1, -2, -3, -4},
       [](Width& width, auto&) { return width.delete_tree("C:\\work\\t\\"); },
       [](const std::string& p) { return p.starts_with("C:\\work\\t"); },
       never},
      {"GetDirFiles",
       -1,
       {-1, 0, 1, 2, 3},
       [](Width& width, auto& buffers) { return width.list("C:\\work\\t\\*.*", buffers); },
       never,
       never,
       true},
  };
  if constexpr (std::is_same_v<Width, WideWidth>) {
    // CountDirFilesW: the count, and the room of the longest path ("C:\work\t\a.txt" and its
    // NUL); -100 for a wrong room.
    cases.push_back({"CountDirFiles",
                     -1,
                     {-1, 0, 1, 2, 3},
                     [](Width& width, auto&) {
                       std::int32_t longest = -5;
                       const std::int32_t count =
                           count_dir_files_w(width.fs, u"C:\\work\\t\\*.*", &longest);
                       return longest == (count > 0 ? 16 : 0) ? count : -100;
                     },
                     never,
                     never});
  }
  return cases;
}

template <class Width>
class FileUtilityFaults : public testing::Test {};
TYPED_TEST_SUITE(FileUtilityFaults, Widths, WidthNames);

TYPED_TEST(FileUtilityFaults, EveryCallFailingEndsInADefinedResultWithNothingLeftOpen) {
  using Buffers = PathBuffers<typename TypeParam::Char>;
  int total = 0;
  for (const ExportCase<TypeParam>& e : export_cases<TypeParam>()) {
    TypeParam clean;
    add_tree(clean.tree());
    Buffers clean_buffers;
    const std::int32_t clean_result = e.run(clean, clean_buffers);
    ASSERT_TRUE(e.results.count(clean_result)) << e.name;
    const int operations = clean.tree().fault.operations();
    ASSERT_GT(operations, 2) << e.name;

    int injected = 0;
    for (const auto mode : {FaultPlan::Mode::fail, FaultPlan::Mode::throw_bad_alloc}) {
      for (int index = 0; index < operations; ++index) {
        TypeParam width;
        FakeTree& fs = width.tree();
        add_tree(fs);
        const Paths before = fs.paths_under("C:\\");
        Buffers buffers;
        fs.fault.arm(index, mode);
        const std::int32_t result =
            frame::guarded(e.on_failure, [&] { return e.run(width, buffers); });
        injected += fs.fault.injected();
        const std::string where = std::string(e.name) + " call " + std::to_string(index) +
                                  (mode == FaultPlan::Mode::fail ? " failing" : " throwing");

        EXPECT_TRUE(e.results.count(result)) << where << " gave " << result;
        if (mode == FaultPlan::Mode::throw_bad_alloc) {
          EXPECT_EQ(result, e.on_failure) << where;
        }
        EXPECT_EQ(fs.open_searches(), 0u) << where;
        EXPECT_EQ(fs.open_handles(), 0u) << where;
        const Paths after = fs.paths_under("C:\\");
        for (const auto& path : before) {
          if (!e.may_vanish(path)) {
            EXPECT_TRUE(fs.exists(path)) << where << ": " << path;
          }
        }
        for (const auto& path : after) {
          if (!std::count(before.begin(), before.end(), path)) {
            EXPECT_TRUE(e.may_appear(path)) << where << ": " << path;
          }
        }
        // The buffers of the files counted hold their full paths; any other buffer is untouched,
        // or, when a throw ended the listing, holds the path of a file listed before it.
        const std::set<std::string> listed = {"C:\\work\\t\\a.txt", "C:\\work\\t\\b.dat",
                                              "C:\\work\\t\\z.txt"};
        for (int n = 0; n < Buffers::kCount; ++n) {
          const bool holds_path = listed.count(buffers.text(n)) > 0;
          if (e.fills_buffers && n < std::max(result, 0)) {
            EXPECT_TRUE(holds_path) << where << ": buffer " << n;
          } else if (mode == FaultPlan::Mode::fail) {
            EXPECT_TRUE(buffers.untouched(n)) << where << ": buffer " << n;
          } else {
            EXPECT_TRUE(buffers.untouched(n) || holds_path) << where << ": buffer " << n;
          }
        }
      }
    }
    EXPECT_EQ(injected, 2 * operations) << e.name;

    // Every allocation of a run failing in turn, the fake's own included.
    TypeParam counted;
    add_tree(counted.tree());
    Buffers counted_buffers;
    fakes::AllocationFailure counting(-1);
    e.run(counted, counted_buffers);
    const int allocations = counting.stop();
    for (int index = 0; index < allocations; ++index) {
      TypeParam width;
      add_tree(width.tree());
      Buffers buffers;
      fakes::AllocationFailure failure(index);
      const std::int32_t result =
          frame::guarded(e.on_failure, [&] { return e.run(width, buffers); });
      failure.stop();
      // The allocations that fail without effect are the fake's log entries of calls that close.
      EXPECT_TRUE(result == e.on_failure || result == clean_result)
          << e.name << " allocation " << index << " gave " << result;
      EXPECT_EQ(width.tree().open_searches(), 0u) << e.name << " allocation " << index;
      EXPECT_EQ(width.tree().open_handles(), 0u) << e.name << " allocation " << index;
      ++injected;
    }
    std::printf("%s %s: %d faults injected over %d calls and %d allocations\n", TypeParam::kName,
                e.name, injected, operations, allocations);
    total += injected;
  }
  std::printf("file utilities (%s): %d faults injected\n", TypeParam::kName, total);
}

}  // namespace
}  // namespace tarn::fsutil
