// Listing the plain files that match a pattern.
#pragma once

#include <cstdint>
#include <string>

#include "fsutil/file_system.h"
#include "fsutil/finder.h"

namespace tarn::fsutil {

// Counts the entries matching the UTF-16 `pattern` (made absolute and long first) that are
// neither "."/".." nor directories, writing the full path of each into at most `buffer_count`
// buffers of `buffer_chars` characters each (NUL included), never past either. The n-th path
// goes into path_buffers[n] when n < buffer_count; a path that does not fit with its NUL leaves
// an empty string there (no cut path that could name another file). Paths come back without the
// "\\?\" prefix unless the pattern had it, or the entry's name is one that path parsing would
// change (text/path.h: a trailing dot or space, a device name such as nul.csv), which only that
// form opens as it stands. A null `path_buffers`, or a count or size of 0 or
// less, writes nothing and only counts. A null pattern lists the current directory. Returns the
// count, or -1 when nothing matches or the search fails (nothing written).
std::int32_t list_files(FileSystem& fs, const char16_t* pattern, char16_t** path_buffers,
                        std::int32_t buffer_count, std::int32_t buffer_chars);

// The count of list_files, and in *longest_chars (when not null) the room the longest of those
// paths takes in a list_files buffer, NUL included; 0 when the count is 0 or -1. A caller sizes
// its buffers from these two figures instead of guessing.
std::int32_t measure_files(FileSystem& fs, const char16_t* pattern, std::int32_t* longest_chars);

// The listing loop: finds `pattern` as given, with the limits of `edge`, and calls
// take(index, finder) for each plain file with the finder on that entry; take returns whether
// the entry counts. Returns the count, or -1 when nothing matches.
template <class Take>
std::int32_t list_into(FileSystem& fs, const char16_t* pattern, Edge edge, Take take) {
  PatternFinder finder(fs, edge);
  if (!finder.FindFile(pattern)) return -1;
  std::int32_t count = 0;
  bool more;
  do {
    more = finder.FindNext();
    if (finder.IsDots() || finder.MatchesMask(kAttributeDirectory)) continue;
    if (take(count, finder)) ++count;
  } while (more);
  return count;
}

}  // namespace tarn::fsutil
