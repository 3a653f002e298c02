// DelFile and DelFileW below their edges: deleting the plain files that match a pattern.
#pragma once

#include <cstdint>

#include "fsutil/file_system.h"
#include "fsutil/finder.h"

namespace tarn::fsutil {

// What DelFile gives back.
enum DeleteFilesResult : std::int32_t {
  kFilesDeleted = 0,     // every matching file is deleted (also when only directories matched)
  kNoMatch = -1,         // nothing matched, or the directory could not be listed: nothing deleted
  kFileNotDeleted = -2,  // a deletion failed: the files before it are deleted, later ones kept
};

// DelFile and DelFileW, after their edge (code_page_edge.h, utf16_edge.h), which hands on the
// pattern resolved: the search the platform is asked and the folder of its full path.
//
// Deletes every plain file that matches the pattern in the one directory it names, read-only,
// hidden and system ones too. Returns 0 when done (also when only directories matched), -1 when
// nothing matches (nothing deleted), -2 when a deletion failed (the files listed before it are
// deleted, that one is left with its attributes cleared, the later ones are untouched). The
// pattern's directory is held open (a link there followed, as the caller's path leads) and every
// file is deleted through a handle opened relative to it, never by path: a file that is a link
// goes as a link, and one that is no longer what was listed, or whose listed name no path could
// carry (path::is_plain_name: "a:b", "x\y", "q?", a name over 255 units), is left untouched and
// counts as a failed deletion.
DeleteFilesResult delete_files(FileSystem& fs, const ResolvedPattern& pattern);

}  // namespace tarn::fsutil
