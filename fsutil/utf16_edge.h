// tarnw.dll's file utilities. Their paths and patterns are UTF-16, each first made absolute and
// long (long_path.h), and run through the same operations as tarn.dll's (code_page_edge.h) with
// the limits of this edge: up to the long form's 32,767 characters.
#pragma once

#include <cstdint>

#include "fsutil/delete_files.h"
#include "fsutil/file_system.h"
#include "fsutil/remove_tree.h"

namespace tarn::fsutil {

// CreateDirW: create_dir.h's create_directory over the long form of `path`. 0 when `path` exists
// (as anything, a file included) or every missing level was created; also for an empty or null
// path, where nothing is done. -1 when creating a level failed; the levels created before it
// stay. The walk up stops at the root of the long form ("\\?\X:\", "\\?\UNC\server\share\"): the
// root is tested, never created, and a missing root gives -1.
std::int32_t create_dir_w(FileSystem& fs, const char16_t* path);

// DelFileW and DelDirW: delete_files.h's delete_matching and remove_tree.h's remove_tree over the
// long form of the pattern or path, with the results described there.
DeleteFilesResult del_file_w(FileSystem& fs, const char16_t* pattern);
DeleteTreeResult del_dir_w(FileSystem& fs, const char16_t* path);

// GetDirFilesW. Counts the entries matching the UTF-16 `pattern` (made absolute and long first)
// that are neither "."/".." nor directories, writing the full path of each into at most
// `buffer_count` buffers of `buffer_chars` characters each (NUL included), never past either. The
// n-th path goes into path_buffers[n] when n < buffer_count; a path that does not fit with its
// NUL leaves an empty string there (no cut path that could name another file). Paths come back
// without the "\\?\" prefix unless the pattern had it, or the entry's name is one that path
// parsing would change (path/path.h: a trailing dot or space, a device name such as nul.csv),
// which only that form opens as it stands. A null `path_buffers`, or a count or size of 0 or
// less, writes nothing and only counts. A null pattern lists the current directory. Returns the
// count, or -1 when nothing matches or the search fails (nothing written).
std::int32_t get_dir_files_w(FileSystem& fs, const char16_t* pattern, char16_t** path_buffers,
                             std::int32_t buffer_count, std::int32_t buffer_chars);

// CountDirFilesW: the count of get_dir_files_w, and in *longest_chars (when not null) the room the
// longest of those paths takes in a get_dir_files_w buffer, NUL included; 0 when the count is 0 or
// -1. A caller sizes its buffers from these two figures instead of guessing.
std::int32_t count_dir_files_w(FileSystem& fs, const char16_t* pattern,
                               std::int32_t* longest_chars);

}  // namespace tarn::fsutil
