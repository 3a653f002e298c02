// tarnw.dll's file utilities: the edge that makes their paths whole. Each path or pattern is made
// absolute and long here, once (long_path.h: the "\\?\" form, up to 32,767 characters; one
// already in that form is taken as written), and the core (create_dir.h, delete_files.h,
// remove_tree.h, list.h) takes it as it takes tarn.dll's resolved paths (code_page_edge.h).
//
// What each function gives its caller is the contract of its export, written once, in
// include/tarnw.h: CreateDirW, DelFileW, DelDirW, GetDirFilesW and CountDirFilesW. Each function
// here bears its export's name.
#pragma once

#include <cstdint>

#include "fsutil/delete_files.h"
#include "fsutil/file_system.h"
#include "fsutil/finder.h"
#include "fsutil/remove_tree.h"

namespace tarn::fsutil {

// `pattern` resolved for the finder (finder.h): its long form, which the search is asked, and the
// folder of it. False for a null or empty pattern, or one that cannot be resolved within 32,767
// characters.
bool resolve_pattern_w(FileSystem& fs, const char16_t* pattern, ResolvedPattern& resolved);

// CreateDirW: create_dir.h's create_directory over the long form of `path`, which stops at the
// root of that form ("\\?\X:\", "\\?\UNC\server\share\").
std::int32_t create_dir_w(FileSystem& fs, const char16_t* path);

// DelFileW and DelDirW: delete_files.h's delete_files and remove_tree.h's remove_tree over the
// long form of the pattern or path. A path that names a root as given ("C:", "\\server\share")
// is refused before it is resolved.
DeleteFilesResult del_file_w(FileSystem& fs, const char16_t* pattern);
DeleteTreeResult del_dir_w(FileSystem& fs, const char16_t* path);

// GetDirFilesW and CountDirFilesW. A path that does not fit its buffer with its NUL leaves an
// empty string there; a path comes back without the "\\?\" prefix unless the pattern had it or
// the entry's name is one that path parsing would change (path::parsing_changes_name).
std::int32_t get_dir_files_w(FileSystem& fs, const char16_t* pattern, char16_t** path_buffers,
                             std::int32_t buffer_count, std::int32_t buffer_chars);
std::int32_t count_dir_files_w(FileSystem& fs, const char16_t* pattern,
                               std::int32_t* longest_chars);

}  // namespace tarn::fsutil
