// DelFile holds the one directory its pattern names and deletes each match through a handle
// opened relative to it (checked_removal.h), so that swapping that directory for a link after the
// call has begun cannot send a deletion into the link's target. The platform's pattern search
// keeps the choice of names (8.3 names, "*.*", "?" and trailing dots match as the system matches
// them); the directory's own listing, looked up by each chosen name, tells what the entry is.
#include "fsutil/delete_files.h"

#include <optional>
#include <string>

#include "fsutil/checked_removal.h"
#include "fsutil/finder.h"
#include "fsutil/list.h"
#include "fsutil/listing.h"
#include "fsutil/open_node.h"
#include "path/path.h"

namespace tarn::fsutil {

// The folder the pattern resolves to is opened before the search starts, following a link there
// as the caller's path does, and held: the finder picks the matching names, and each is deleted
// through a handle opened relative to that folder.
DeleteFilesResult delete_files(FileSystem& fs, const ResolvedPattern& pattern) {
  OpenNode directory(fs);
  Walk walk(fs);
  std::optional<EntriesByName> listed;
  const std::int32_t result = list_into(
      fs, pattern,
      [&](const std::u16string& folder) {
        walk.folder = folder;
        directory.reset(fs.open_path(walk.folder.c_str(), kAccessList | kOpenFollowingLinks));
        NodeInfo info;
        if (!directory || !walk.path.start(fs, directory.get(), info)) return false;
        listed.emplace(fs, directory.get());
        return true;
      },
      [&](std::int32_t, const PatternFinder& finder) {
        // A name no path could carry is neither looked up nor opened: the call stops at it.
        if (!path::is_plain_name(finder.file_name())) return Taken::kStopped;
        const DirectoryEntry* entry = listed->find(finder.file_name());
        return entry != nullptr &&
                       delete_listed_file(walk, directory.get(), *entry) == FileDeletion::kDeleted
                   ? Taken::kCounted
                   : Taken::kStopped;
      });
  if (result == kNothingListed) return kNoMatch;
  return result == kListingStopped ? kFileNotDeleted : kFilesDeleted;
}

}  // namespace tarn::fsutil
