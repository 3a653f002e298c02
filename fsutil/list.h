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

// The listing loop of GetDirFiles, GetDirFilesW, CountDirFilesW and DelFile alike, over a
// pattern as its edge resolved it. First judge_folder(folder) says whether the folder the
// pattern lists may be listed at all (DelFile opens and holds it there, GetDirFiles converts it
// to the code page); false gives kNothingListed, before the search starts. Then take(index,
// finder) is called for each plain file (neither "."/".." nor a directory) with the finder on
// that entry, index being the count so far. Returns the count, kNothingListed, or
// kListingStopped when a take said so.
template <class JudgeFolder, class Take>
std::int32_t list_into(FileSystem& fs, const ResolvedPattern& pattern, JudgeFolder judge_folder,
                       Take take) {
  if (!judge_folder(std::as_const(pattern.folder))) return kNothingListed;
  PatternFinder finder(fs);
  if (!finder.start(pattern)) return kNothingListed;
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
