// Deleting the files that match a pattern, and whole directory trees.
#pragma once

#include <cstdint>

#include "fsutil/file_system.h"

namespace tarn::fsutil {

// Deletes every plain file that matches `pattern` in the one directory it names, clearing its
// attributes first so that read-only, hidden and system files go too. Returns 0 when done (also
// when only directories matched), -1 when the pattern is null or nothing matches (nothing
// deleted), -2 when a deletion failed (the files listed before it are deleted, that one has its
// attributes cleared, the later ones are untouched).
std::int32_t delete_matching_files(FileSystem& fs, const char* pattern);

// Removes the directory `path` (one trailing backslash allowed) and everything below it,
// depth first: a level's files, then its subdirectories in listing order, then the level
// itself. The walk holds each level open and works through handles, so nothing it deletes lies
// outside the tree, whatever is swapped inside it meanwhile. Links (reparse points) are removed,
// never entered. Returns 0 when removed; -2 when deleting a level's files failed or found
// nothing, and for a path that names a drive, share or volume root (nothing touched); -1 when
// the second listing of a level failed; -3 when it still showed a file; -4 when removing a
// directory failed, or when an entry listed as a directory turned out to be something else
// that the walk cannot remove as a link (left untouched). A code from below is passed up
// unchanged; nothing is rolled back.
std::int32_t delete_tree(FileSystem& fs, const char* path);

// The same for UTF-16 paths and patterns, each first made absolute and long (long_path.h), with
// the same results and the same walk; an empty pattern or path gives -1 and -2 as in ANSI, and a
// root is refused in every spelling, as given ("C:") and as resolved.
std::int32_t delete_matching_files(WideFileSystem& fs, const char16_t* pattern);
std::int32_t delete_tree(WideFileSystem& fs, const char16_t* path);

// The walk of delete_tree from its top, opened by the caller with open_path (kAccessList, and
// kAccessDelete where granted) from a full path that is no drive or share root, where the path
// itself showed `listed_attributes`. For callers that resolve and open the top in their own way
// (wide paths); same results as delete_tree. The caller still owns and closes `top`.
std::int32_t delete_opened_tree(NodeFileSystem& fs, NodeHandle top,
                                std::uint32_t listed_attributes);

}  // namespace tarn::fsutil
