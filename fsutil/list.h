// Listing the plain files that match a pattern.
#pragma once

#include <cstdint>

#include "fsutil/file_system.h"

namespace tarn::fsutil {

// Counts the entries matching `pattern` that are neither "."/".." nor directories and, when
// `copy_paths` is nonzero, copies the full path of the n-th of them, NUL-terminated, into
// path_buffers[n]. Only the path bytes and their NUL are written; path_buffers is not read when
// copy_paths is 0. A null pattern lists the current directory. Returns the count, or -1 when
// nothing matches or the search fails (nothing written).
std::int32_t list_files(FileSystem& fs, const char* pattern, char** path_buffers,
                        std::int32_t copy_paths);

// The same count for a UTF-16 pattern (made absolute and long first), writing into at most
// `buffer_count` buffers of `buffer_chars` characters each (NUL included), never past either.
// The n-th path goes into path_buffers[n] when n < buffer_count; a path that does not fit with
// its NUL leaves an empty string there (no cut path that could name another file). Paths come
// back without the "\\?\" prefix unless the pattern had it. A null `path_buffers`, or a count or
// size of 0 or less, writes nothing and only counts. Returns the count, or -1 as above.
std::int32_t list_files(WideFileSystem& fs, const char16_t* pattern, char16_t** path_buffers,
                        std::int32_t buffer_count, std::int32_t buffer_chars);

// The count of the UTF-16 list_files, and in *longest_chars (when not null) the room the longest
// of those paths takes in a list_files buffer, NUL included; 0 when the count is 0 or -1. A
// caller sizes its buffers from these two figures instead of guessing.
std::int32_t measure_files(WideFileSystem& fs, const char16_t* pattern,
                           std::int32_t* longest_chars);

}  // namespace tarn::fsutil
