// The listing loop, for the two files that run it: list.cpp (ANSI) and wide_list.cpp (UTF-16),
// apart so that a module using only one width links only that one.
#pragma once

#include <cstdint>
#include <string>

#include "fsutil/finder.h"

namespace tarn::fsutil {

// Counts the plain files `pattern` lists and hands the full path of each to
// take(index, path) when `wanted` says so for that index.
template <class Char, class Wanted, class Take>
std::int32_t list_into(BasicFileSystem<Char>& fs, const Char* pattern, Wanted wanted, Take take) {
  BasicPatternFinder<Char> finder(fs);
  if (!finder.FindFile(pattern)) return -1;
  std::int32_t count = 0;
  std::basic_string<Char> path;
  bool more;
  do {
    more = finder.FindNext();
    if (finder.IsDots() || finder.MatchesMask(kAttributeDirectory)) continue;
    if (wanted(count)) {
      finder.GetFilePath(path);
      take(count, path);
    }
    ++count;
  } while (more);
  return count;
}

}  // namespace tarn::fsutil
