// tarn.dll's file utilities: the edge that makes their paths whole. Their paths and patterns are
// ANSI strings in the code page of the file calls (the ANSI one, or the OEM one after
// SetFileApisToOEM). Each is converted to UTF-16 once, here, exactly, as the "A" calls would
// convert it; its full path is taken once, here; and the limits of the "A" calls are applied
// here: a path or pattern, and the full path it resolves to, shorter than MAX_PATH bytes in the
// code page. The core (create_dir.h, delete_files.h, remove_tree.h, list.h) then takes the
// resolved path, as it takes tarnw.dll's (utf16_edge.h): a double-byte character whose second
// byte is 0x5C is one character and no separator from then on.
//
// Names go back out only where they convert exactly. The "A" calls convert by best fit, so a
// fullwidth reverse solidus in a name would come back as a separator and a fullwidth asterisk
// as a wildcard: a listed path would name another file, another folder or a pattern.
#pragma once

#include <cstdint>

#include "fsutil/delete_files.h"
#include "fsutil/file_system.h"
#include "fsutil/finder.h"
#include "fsutil/remove_tree.h"

namespace tarn::fsutil {

// `pattern` resolved for the finder (finder.h): converted exactly from the code page, measured in
// its own bytes and its full path's, each shorter than MAX_PATH, the full path taken once; the
// search is asked the pattern as the caller wrote it. False when it does not convert, and, with
// the thread's last error ERROR_INVALID_NAME, when it is too long or cannot be resolved.
bool resolve_pattern(FileSystem& fs, const char* pattern, ResolvedPattern& resolved);

// CreateDir. As create_dir.h's create_directory, over the path's full form (a relative
// path resolved once, at the start; forward slashes separate levels as backslashes do), not the
// long one: 0 when the path exists now or is empty or null; -1 when creating a level failed,
// when the path holds a sequence the code page does not define, or when the path takes MAX_PATH
// bytes or more in the code page, or its full form CreateDirectoryA's 248 (nothing made).
std::int32_t create_dir(FileSystem& fs, const char* path);

// DelFile and DelDir, as delete_files.h and remove_tree.h describe them, over the pattern or
// path as given. A pattern that the code page cannot convert gives -1 and a path -2, with nothing
// deleted: the "A" calls would have turned its undefined bytes into a default character, which
// may be '?', a wildcard. Every match goes, whatever its name: it is found and deleted by its
// UTF-16 name.
DeleteFilesResult del_file(FileSystem& fs, const char* pattern);
DeleteTreeResult del_dir(FileSystem& fs, const char* path);

// GetDirFiles. Counts the entries matching `pattern` that are neither "."/".." nor directories
// and, when `copy_paths` is nonzero, copies the full path of the n-th of them, NUL-terminated,
// into path_buffers[n]. Only the path bytes and their NUL are written; path_buffers is not read
// when copy_paths is 0. A null pattern lists the current directory.
//
// Every path written opens exactly the file it lists. An entry whose name does not convert
// exactly (or would take MAX_PATH bytes or more), or whose name path parsing would change (a
// trailing dot or space, a device name such as nul.csv: path/path.h), is given by its short 8.3
// name when it has a plain one that converts exactly; otherwise it is left out, neither counted
// nor written. Returns the count, or -1 when nothing matches, the search fails, the pattern holds
// a sequence the code page does not define, or the directory part of the pattern's full path does
// not convert exactly (nothing written).
std::int32_t get_dir_files(FileSystem& fs, const char* pattern, char** path_buffers,
                           std::int32_t copy_paths);

}  // namespace tarn::fsutil
