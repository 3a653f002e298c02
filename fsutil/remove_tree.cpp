// DelDir walks the tree through handles. Deciding from a listing that an entry is a directory
// and then opening it by its path leaves a moment in which anyone who can write inside the tree
// can swap that directory for a junction or symbolic link, and the walk would then delete
// whatever the link points to with the caller's rights (the race of CVE-2022-21658). So every
// level is held open as a directory handle, every entry is opened relative to it without
// following links, and a directory is entered only when the listing, the opened handle and,
// where the volume gives them, the file identities all agree that it is the plain directory that
// was listed. Nothing at or beneath it is deleted before the path behind a handle (walk_path.h)
// proves where it is: the path of the first file deleted in it, which runs through it, or its own
// before it goes. The path is asked on every platform, so that one which opens a link as its
// target, whether or not it says so, cannot send the walk through it; it is asked once per level,
// as Wine answers it by looking up the whole path again. The top itself is held before it is
// judged: it is opened in its parent, as itself, and found in the parent's listing, like every
// level below it. Files and directories are deleted through their own handles, never by path.
//
// A file's attributes belong to every name it has: a file in the tree may be a second name (a
// hard link) of one outside it. Such a file is deleted as it is or not at all; its attributes
// are never cleared. A level the walk holds above the one at work keeps its handle and its
// place in its listing, and no buffer.
//
// Per plain file the walk makes the calls the system's own delete makes: open, one question
// (attributes, names, index and path together), delete, close. Attributes are cleared only where
// the deletion was refused. A directory is asked what it is (inspect), and where it is only when
// no file deleted in it proved that.
//
// On a share, or a file system served from user mode, an open "relative to a held directory" is
// a path the client builds from the directory's name, resolved at open time: a held level
// renamed away and replaced by a junction sends the next open through the junction, and the
// path behind the new handle, built by the client, agrees. There the identities catch it: the
// entry opened is not the one listed. Where the volume gives an entry no identity (FAT, some
// servers), the walk proves the names instead: before it deletes or enters an entry, it opens
// the names of the levels again, from the top's parent down, without following links, and
// requires a plain directory at each. That narrows the window to the calls between; no client
// can close it. A volume with identities pays nothing for it.
#include "fsutil/remove_tree.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fsutil/checked_removal.h"
#include "fsutil/checks.h"
#include "fsutil/listing.h"
#include "fsutil/open_node.h"
#include "fsutil/removal.h"
#include "fsutil/walk_path.h"
#include "path/path.h"

namespace tarn::fsutil {
namespace {

// One level of the walk: the plain directory it entered, held open, and the second listing of
// it, which stays open while the walk is below it. Levels live on the heap, so a tree thousands
// of levels deep (a long path of short names) takes no more stack than a flat one; a level
// above the one at work holds its handle, its attributes and its listing's place, and no buffer.
struct Level {
  Level(FileSystem& fs, NodeHandle handle, std::uint32_t attributes)
      : directory(handle), attributes(attributes), owner(fs) {}
  NodeHandle directory;
  std::uint32_t attributes;
  OpenNode owner;  // closes the handle of every level but the top, which remove_tree owns
  std::optional<DirectoryListing> subdirectories;
  bool fetched = false;  // whether the walk's entry holds one of this level not yet looked at
};

// Ends the levels innermost first, as a return out of nested calls would.
class Levels {
 public:
  Levels() = default;
  Levels(const Levels&) = delete;
  Levels& operator=(const Levels&) = delete;
  ~Levels() {
    while (!stack_.empty()) stack_.pop_back();
  }
  std::vector<std::unique_ptr<Level>>& stack() { return stack_; }

 private:
  std::vector<std::unique_ptr<Level>> stack_;
};

// Deletes the files of a level, then starts its second listing, its first entry in `entry`:
// what the first pass could not delete, or what came meanwhile, shows there.
DeleteTreeResult enter(Walk& walk, Level& level, DirectoryEntry& entry) {
  {
    DirectoryListing files(walk.fs, level.directory, ListingUse::kWhole);
    while (files.next(entry)) {
      if (entry.is_dots()) continue;
      // A name a volume should never list ("a:b", "x\y", "." without the directory mark, one
      // cut at 255 units) would open another entry, a stream or the level itself: it is left
      // alone, and the level cannot be removed.
      if (!path::is_plain_name(entry.name_view())) return kRemovalFailed;
      if (is_directory(entry.attributes)) continue;
      switch (delete_listed_file(walk, level.directory, entry)) {
        case FileDeletion::kDeleted:
          break;
        case FileDeletion::kLeft:
          return kFilesNotDeleted;
        case FileDeletion::kLevelElsewhere:
          return kRemovalFailed;
      }
    }
    if (files.could_not_start()) return kFilesNotDeleted;
  }
  // A listing that starts gives its first entry (".", at least), so a false here is a refusal.
  level.subdirectories.emplace(walk.fs, level.directory, ListingUse::kHeld);
  if (!level.subdirectories->next(entry)) return kRelistingFailed;
  level.fetched = true;
  return kTreeRemoved;
}

// Empties and removes the plain directory held as `top`, whose path the walk's path holds, depth
// first: at each level its files in listing order, then each subdirectory whole in listing
// order, then the level itself. A subdirectory is entered only when it is the plain directory
// that was listed; one whose handle holds a link is removed as a link, and any other is left
// untouched (-4).
DeleteTreeResult remove_levels(Walk& walk, NodeHandle top, std::uint32_t top_attributes,
                               std::u16string_view top_name) {
  FileSystem& fs = walk.fs;
  Levels levels;
  auto& stack = levels.stack();
  DirectoryEntry entry;  // the entry being looked at, of the innermost level
  stack.push_back(std::make_unique<Level>(fs, top, top_attributes));
  walk.level_names.emplace_back(top_name);
  if (const DeleteTreeResult result = enter(walk, *stack.back(), entry); result != kTreeRemoved) {
    return result;
  }
  while (!stack.empty()) {
    Level& level = *stack.back();
    if (!level.fetched && !level.subdirectories->next(entry)) {
      // Every subdirectory is gone: the listing ends, then the level itself goes, once its path
      // is proven.
      level.subdirectories.reset();
      if ((!walk.level_proven && !prove_level(walk, level.directory)) ||
          !walk.remover.remove_plain(level.directory, NodeInfo{level.attributes, {}, 0, 1})) {
        return kRemovalFailed;
      }
      stack.pop_back();
      walk.level_names.pop_back();
      if (!stack.empty()) walk.path.leave();
      continue;
    }
    level.fetched = false;
    if (entry.is_dots()) continue;
    if (!path::is_plain_name(entry.name_view())) return kRemovalFailed;
    if (!is_directory(entry.attributes)) return kFileRemains;

    const std::u16string_view name = entry.name_view();
    // The level is made before the directory is opened, so that its handle has an owner from
    // the moment it exists, whatever fails after.
    auto sub = std::make_unique<Level>(fs, kNoNode, 0);
    sub->owner.reset(open_for_removal(fs, level.directory, name, kAccessList));
    NodeInfo info;
    if (!sub->owner || !fs.inspect(sub->owner.get(), info)) return kFilesNotDeleted;
    if (needs_name_proof(entry, info) && !names_lead_to_levels(walk)) return kRemovalFailed;
    if (is_link(info.attributes)) {
      // A link is removed as itself, where its own path proves it and the level.
      bool holds_entry;
      if (!walk.path.describe_entry(fs, sub->owner.get(), name, info, holds_entry)) {
        return kFilesNotDeleted;
      }
      if (holds_entry) walk.level_proven = true;
      if ((!holds_entry && enforced(Check::kDirectoryPath)) ||
          !walk.remover.remove(sub->owner.get())) {
        return kRemovalFailed;
      }
      continue;
    }
    if (((!is_plain_directory(entry.attributes) || !is_plain_directory(info.attributes)) &&
         enforced(Check::kDirectoryKind)) ||
        !same_identity(walk, entry, sub->owner.get(), info, Check::kDirectoryIdentity)) {
      return kRemovalFailed;
    }
    sub->directory = sub->owner.get();
    sub->attributes = info.attributes;
    // A platform that follows a link despite being asked not to holds the target here; the path
    // behind a handle beneath it, or its own before it goes, is the target's, and refused.
    Level& entered = *sub;
    stack.push_back(std::move(sub));
    walk.level_names.emplace_back(name);
    walk.path.enter(name);
    walk.level_proven = false;
    if (const DeleteTreeResult result = enter(walk, entered, entry); result != kTreeRemoved) {
      return result;
    }
  }
  return kTreeRemoved;
}

// The top's entry in its parent's listing: the one of exactly its name; else the one the listing
// gives the caller's name as 8.3 name; else the one of the
// name its handle says it is stored under, for a name spelt another way (an 8.3 alias, letters
// of another case); else the one whose identity is the top's handle's; else one of its name in
// letters of either case, as the system compares names. The listing is read through, so that an
// exact name later in it wins over an earlier near one.
struct TopEntry {
  DirectoryEntry entry;
  bool found = false;
  bool by_handle = false;  // found by what the handle says only, under a name not the caller's
};
TopEntry find_top_entry(FileSystem& fs, NodeHandle parent, std::u16string_view name,
                        std::u16string_view stored, const NodeInfo& info) {
  enum Match { kNone, kFolded, kIdentity, kStored, kShort, kExact };
  TopEntry top;
  Match best = kNone;
  DirectoryListing listing(fs, parent, ListingUse::kWhole);
  DirectoryEntry candidate;
  while (best != kExact && listing.next(candidate)) {
    if (candidate.is_dots() || !path::is_plain_name(candidate.name_view())) continue;
    Match match = kNone;
    if (candidate.name_view() == name) {
      match = kExact;
    } else if (candidate.short_name_length != 0 &&
               fs.same_name(candidate.short_name_view(), name)) {
      match = kShort;  // the caller gave the 8.3 name the listing gives it
    } else if (!stored.empty() && candidate.name_view() == stored) {
      match = kStored;
    } else if (candidate.id.known() && info.id.known() && candidate.id == info.id) {
      match = kIdentity;
    } else if (fs.same_name(candidate.name_view(), name)) {
      match = kFolded;
    }
    if (match > best) best = match, top.entry = candidate;
  }
  top.found = best != kNone;
  top.by_handle =
      (best == kIdentity || best == kStored) && !fs.same_name(top.entry.name_view(), name);
  return top;
}

}  // namespace

// The top is held before it is judged: its parent is opened by path (a link on the way there
// followed, as the caller's path leads), the top is opened in it as itself, never through a
// link, and found in the parent's listing; then the checks every level gets decide what it is.
DeleteTreeResult remove_tree(FileSystem& fs, std::u16string full) {
  path::drop_trailing_backslash(full);
  // A drive or share root would have the walk empty the whole volume.
  if (path::names_root(full)) return kFilesNotDeleted;
  const std::size_t cut = path::last_backslash(full);
  if (cut == path::kNotFound || cut + 1 == full.size()) return kFilesNotDeleted;
  const std::u16string parent_path = full.substr(0, cut + 1);
  const std::u16string_view name = std::u16string_view(full).substr(cut + 1);

  const OpenNode parent(fs, fs.open_path(parent_path.c_str(), kAccessList | kOpenFollowingLinks));
  Walk walk(fs);
  NodeInfo parent_info;
  if (!parent || !walk.path.start(fs, parent.get(), parent_info)) return kFilesNotDeleted;
  constexpr std::uint32_t access = kAccessList | kAccessWriteAttributes;
  NodeHandle opened = fs.open_at(parent.get(), name, access | kAccessDelete);
  if (opened == kNoNode) opened = fs.open_at(parent.get(), name, access);
  const OpenNode top(fs, opened);
  NodeInfo info;
  std::u16string behind, stored;
  if (!top || !fs.query(top.get(), info)) return kFilesNotDeleted;
  walk.volume = info.volume;
  // The name the volume stores the top under, where the handle can tell.
  if (!fs.normalized_path(top.get(), stored)) stored.clear();
  path::drop_trailing_backslash(stored);
  const std::size_t stored_cut = path::last_backslash(stored);
  const std::u16string_view stored_name = stored_cut == path::kNotFound
                                              ? std::u16string_view()
                                              : std::u16string_view(stored).substr(stored_cut + 1);
  // The parent's listing ends before the walk starts.
  const TopEntry found = find_top_entry(fs, parent.get(), name, stored_name, info);
  if (!found.found) return kFilesNotDeleted;

  // A volume root can be spelt in ways no path rule knows (a volume GUID, a device path): the
  // handle tells.
  if (is_directory(info.attributes) && fs.is_volume_root(top.get())) return kFilesNotDeleted;
  // A link given as the tree itself is removed like a link met inside a tree.
  if (is_link(info.attributes))
    return Remover(fs).remove(top.get()) ? kTreeRemoved : kRemovalFailed;
  if (!is_directory(info.attributes)) return kFilesNotDeleted;
  // The path behind the handle must be the parent's and a name of the entry: the one the
  // listing gives, or the one the caller gave, as the volume may say either. An entry found by
  // what the handle says alone is judged under the caller's name only: on a platform that
  // followed a link, the target's own entry has that identity and stored name, and only the
  // name tells it from the link.
  NodeInfo described;
  if (!fs.describe(top.get(), described, behind)) return kFilesNotDeleted;
  const std::u16string_view own = found.entry.name_view();
  const bool as_given = walk.path.is_entry(fs, behind, name);
  const bool holds_entry = as_given || (!found.by_handle && walk.path.is_entry(fs, behind, own)) ||
                           !enforced(Check::kTopPath);
  if (!holds_entry || !is_plain_directory(found.entry.attributes) ||
      (found.entry.id.known() && info.id.known() && found.entry.id != info.id &&
       enforced(Check::kTopIdentity))) {
    return kRemovalFailed;
  }
  walk.path.enter(as_given ? name : own);
  if (!stored.empty()) walk.path.stored_as(stored);
  walk.top_parent = parent.get();
  return remove_levels(walk, top.get(), info.attributes, as_given ? name : own);
}

}  // namespace tarn::fsutil
