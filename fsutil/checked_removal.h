// Deleting an entry a walk listed, once its handle proves it is that entry: the checks DelFile
// and DelDir make between a listing and a deletion, over removal.h's Remover, which deletes
// through the handle.
//
// An entry is opened by its listed name relative to the directory the walk holds, without
// following a link, and acted on only when the listing, the opened handle, the path behind that
// handle (walk_path.h) and, where the volume gives them, the file identities all agree that it
// is what was listed. Where an entry or its handle gives no identity (FAT, some servers), the
// names of the levels are proven first: opened again from the walk's anchor down, without
// following links, each must be a plain directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fsutil/checks.h"
#include "fsutil/file_system.h"
#include "fsutil/removal.h"
#include "fsutil/walk_path.h"

namespace tarn::fsutil {

// What one call of DelDir or DelFile carries through its walk: the path of the level at work,
// the deletion requests the volume takes, the serial of its volume (0 where not known), whether
// the level at work is proven where the walk's path says, and what the names of the levels are
// proven by: DelFile's folder by its path, or DelDir's top's parent, held, and the names of the
// levels from the top down to the one at work.
struct Walk {
  explicit Walk(FileSystem& fs) : fs(fs), remover(fs) {}
  FileSystem& fs;
  WalkPath path;
  Remover remover;
  std::uint64_t volume = 0;
  // Whether the path behind a handle has proven where the level at work is, and with it every
  // level above. A level is entered on what its handle is and is unproven then; the first entry
  // deleted beneath it proves it with its own path, which runs through the level, and a level
  // nothing beneath proved is asked itself before it goes. Every level is proven before it goes,
  // so the one the walk returns to is proven too.
  bool level_proven = true;
  std::u16string folder;                    // DelFile's
  NodeHandle top_parent = kNoNode;          // DelDir's
  std::vector<std::u16string> level_names;  // DelDir's, the top's first
};

// Whether the identity that the listing gave `entry` is that of the node described by `info`
// (the 64-bit index). A volume that gives no identities leaves it to the path, which has
// spoken, and to the names' proof; a 128-bit ID (ReFS) says more than the index, so the node is
// asked for its own, and with it for its volume: a walk never leaves its volume, so a node on
// another is not the entry listed, whatever its ID.
bool same_identity(Walk& walk, const DirectoryEntry& entry, NodeHandle node, const NodeInfo& info,
                   Check check);

// Whether the entry and its handle give no identity to compare, so that the names of the levels
// above it must be proven before the walk acts on it.
inline bool needs_name_proof(const DirectoryEntry& entry, const NodeInfo& info) {
  return !entry.id.known() || !info.id.known();
}

// Opens the names of the levels again, without following links: DelFile's folder by its path, or
// DelDir's top in its parent and each level's name in the one opened before it. True when each is
// a plain directory: no level the walk holds was swapped for a link at the moment of asking.
bool names_lead_to_levels(Walk& walk);

// Opens `name` in `parent` for deletion, or, when that is refused (another handle that does
// not share deletion, the process's current directory), with the rest of `access` only.
NodeHandle open_for_removal(FileSystem& fs, NodeHandle parent, std::u16string_view name,
                            std::uint32_t access);

// Proves the level at work, held as `level`, where no path has yet: true when the path behind its
// handle is the walk's path of it. Every level above is proven with it.
bool prove_level(Walk& walk, NodeHandle level);

// How the deletion of a listed file ended: deleted, left (and the call fails), or left because
// the level it was listed in is not where the walk's path says (a followed link, a swapped level).
enum class FileDeletion { kDeleted, kLeft, kLevelElsewhere };

// Deletes one file listed in the level at work, open as `directory`, through its own handle,
// opened by the listed name without following a link. A link is deleted as itself. An entry that
// the handle shows to be other than the plain file that was listed (a link that the platform
// followed, an entry swapped after the listing) is left untouched, and counts as a failed
// deletion; so is one whose name no path could carry (path::is_plain_name), which is not opened.
// A path behind the file's handle that is not the entry's leaves the file, and has the level
// proven first where it was not, which tells which of the two is elsewhere.
FileDeletion delete_listed_file(Walk& walk, NodeHandle directory, const DirectoryEntry& entry);

}  // namespace tarn::fsutil
