// DelDir and DelDirW below their edges: removing a directory tree.
#pragma once

#include <cstdint>
#include <string>

#include "fsutil/file_system.h"

namespace tarn::fsutil {

// What DelDir gives back; a code from a level below is passed up as it is.
enum DeleteTreeResult : std::int32_t {
  kTreeRemoved = 0,
  kRelistingFailed = -1,  // the level's files are deleted, but listing it again failed
  kFilesNotDeleted = -2,  // deleting the level's files failed or found nothing; or a root
  kFileRemains = -3,      // listing the level again still showed a file
  kRemovalFailed = -4,    // a directory could not be removed, or was not what was listed
};

// DelDir and DelDirW, after their edge (code_page_edge.h, utf16_edge.h), which hands on the path
// resolved: a full path, or its long form, taken once at the start of the call, so that the
// current directory changing meanwhile cannot send the walk elsewhere.
//
// Removes the directory `full` (one trailing backslash allowed) and everything below it, depth
// first: a level's files, then its subdirectories in listing order, then the level itself. The
// walk holds each level open and works through handles, so nothing it deletes lies outside the
// tree, whatever is swapped inside it meanwhile. Links (reparse points) are removed, never
// entered. Returns 0 when removed; -2 when deleting a level's files failed or found nothing, and
// for a path that names a drive, share or volume root (nothing touched); -1 when the second
// listing of a level failed; -3 when it still showed a file; -4 when removing a directory
// failed, when an entry listed as a directory turned out to be something else that the walk
// cannot remove as a link, or when a level lists a name no path could carry (each left
// untouched, never opened). A code from below is passed up unchanged; nothing is rolled back.
DeleteTreeResult remove_tree(FileSystem& fs, std::u16string full);

}  // namespace tarn::fsutil
