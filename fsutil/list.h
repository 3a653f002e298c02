// Listing the plain files that match a pattern: the one loop every listing export and DelFile
// run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "fsutil/file_system.h"
#include "fsutil/finder.h"

namespace tarn::fsutil {

// What the listing loop does with one plain file after handing it on.
enum class Taken { kCounted, kSkipped, kStopped };

// What list_into gives back besides a count.
inline constexpr std::int32_t kNothingListed = -1;   // nothing matches, or the search failed
inline constexpr std::int32_t kListingStopped = -2;  // a take stopped the listing

// The listing loop of GetDirFiles, GetDirFilesW, CountDirFilesW and DelFile alike: finds
// `pattern` as given, with the limits of `edge`, lets begin(finder) judge the folder the
// pattern resolves to before the search starts (false gives kNothingListed), and calls take(index,
// finder) for each plain file (neither "."/".." nor a directory) with the finder on that entry,
// index being the count so far. Returns the count, kNothingListed, or kListingStopped when a take
// said so.
template <class Begin, class Take>
std::int32_t list_into(FileSystem& fs, const char16_t* pattern, Edge edge, Begin begin, Take take) {
  PatternFinder finder(fs, edge);
  if (!finder.resolve(pattern) || !begin(std::as_const(finder)) || !finder.start()) {
    return kNothingListed;
  }
  std::int32_t count = 0;
  bool more;
  do {
    more = finder.find_next();
    if (finder.is_dots() || finder.matches_mask(kAttributeDirectory)) continue;
    switch (take(count, std::as_const(finder))) {
      case Taken::kCounted:
        ++count;
        break;
      case Taken::kSkipped:
        break;
      case Taken::kStopped:
        return kListingStopped;
    }
  } while (more);
  return count;
}

}  // namespace tarn::fsutil
