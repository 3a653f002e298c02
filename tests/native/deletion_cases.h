// What the tests of DelFile and DelDir share: the log of the changes they make, and a run of an
// export with an entry swapped for a link before every call it makes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "native/widths.h"

namespace tarn::fsutil::deletion {

using fakes::FakeTree;
using Calls = std::vector<std::string>;
using Paths = std::vector<std::string>;

// The calls that change the file system, in order.
inline Calls effects(const FakeTree& fs) {
  return fs.calls({"set_attributes_of", "delete_node", "CreateDirectory"});
}

// The changes made by path, which DelFile and DelDir never make: everything they change goes
// through a handle, and the one path operation of the port that changes anything creates.
inline Calls changes_by_path(const FakeTree& fs) { return fs.calls({"CreateDirectory"}); }

// A test over both widths: `width` runs the export's logic, `fs` is the tree under it.
template <class Width>
class OverWidths : public testing::Test {
 protected:
  Width width;
  FakeTree& fs = width.tree();
};

// An entry swapped for a link, atomically, by someone who can write beside it.
struct Swap {
  std::string entry, target;
};

// Runs `run` over a fresh tree laid out by `build` once for every swap before every call that a
// clean run makes, on a platform that opens a link as itself and on one that follows it. Every
// run must close what it opened and change nothing by path; `check(fs, result, swap, data,
// before_open, where)` judges the rest, with `data` what C:\data held before and `before_open`
// whether the swap came before the clean run's `open` call. Gives the number of swaps made.
template <class Width, class Build, class Run, class Check>
int swap_before_every_call(Build build, Run run, const std::vector<Swap>& swaps,
                           const std::string& open, Check check) {
  int made = 0;
  for (const bool follows : {false, true}) {
    Width clean;
    build(clean.tree());
    clean.tree().follow_links_when_opening = follows;
    EXPECT_EQ(run(clean), 0);
    const Calls calls = clean.tree().calls();
    const std::size_t opened = std::find(calls.begin(), calls.end(), open) - calls.begin();
    for (std::size_t moment = 0; moment < calls.size(); ++moment) {
      for (const Swap& swap : swaps) {
        Width width;
        FakeTree& fs = width.tree();
        build(fs);
        fs.follow_links_when_opening = follows;
        const Paths data = fs.paths_under("C:\\data");
        fs.at_call(moment, [&] {
          if (fs.exists(swap.entry)) fs.swap_for_link(swap.entry, swap.target), ++made;
        });
        const std::int32_t result = run(width);
        const std::string where = swap.entry + " for " + swap.target + " before call " +
                                  std::to_string(moment) + (follows ? " (links followed)" : "");
        EXPECT_EQ(fs.open_handles(), 0u) << where;
        EXPECT_EQ(fs.open_searches(), 0u) << where;
        EXPECT_TRUE(changes_by_path(fs).empty()) << where;
        check(fs, result, swap, data, moment <= opened, where);
      }
    }
  }
  return made;
}

}  // namespace tarn::fsutil::deletion
