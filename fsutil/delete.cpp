// DelDir walks the tree through handles. Deciding from a listing that an entry is a directory
// and then opening it by its path leaves a moment in which anyone who can write inside the tree
// can swap that directory for a junction or symbolic link, and the walk would then delete
// whatever the link points to with the caller's rights (the race of CVE-2022-21658). So every
// level is held open as a directory handle, every entry is opened relative to it without
// following links, and a directory is entered only when the listing, the opened handle and the
// file identity all agree that it is the plain directory that was listed (where a volume gives no
// identities, the path behind the handle is compared instead). The top itself is held before it
// is judged: it is opened in its parent, as itself, and found in the parent's listing, like every
// level below it. Files and directories are deleted through their own handles, never by path.
// DelFile works the same way on the one directory its pattern names: it holds that directory
// open, so swapping it for a link after the call has begun cannot send a deletion into the link's
// target.
//
// A file's attributes belong to every name it has: a file in the tree may be a second name (a
// hard link) of one outside it. Such a file is deleted as it is or not at all; its attributes
// are never cleared. A level the walk holds above the one at work keeps its handle and its
// place in its listing, and no buffer.
#include "fsutil/delete.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fsutil/finder.h"
#include "fsutil/long_path.h"
#include "fsutil/open_node.h"
#include "text/path.h"

namespace tarn::fsutil {
namespace {

bool is_link(std::uint32_t attributes) { return (attributes & kAttributeReparsePoint) != 0; }
bool is_directory(std::uint32_t attributes) { return (attributes & kAttributeDirectory) != 0; }
bool is_plain_directory(std::uint32_t attributes) {
  return is_directory(attributes) && !is_link(attributes);
}

// Owns a listing of an open directory and ends it.
class Listing {
 public:
  Listing(NodeFileSystem& fs, NodeHandle directory, DirectoryEntry& first, ListingUse use)
      : fs_(fs), listing_(fs.list_first(directory, first, use)) {}
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  ~Listing() { end(); }
  explicit operator bool() const { return listing_ != kNoSearch; }
  bool next(DirectoryEntry& entry) { return fs_.list_next(listing_, entry); }
  void end() {
    if (listing_ != kNoSearch) fs_.list_close(listing_);
    listing_ = kNoSearch;
  }

 private:
  NodeFileSystem& fs_;
  SearchHandle listing_;
};

// A directory the walk holds open, with the serial number of its volume (0 when unknown).
struct Held {
  NodeHandle handle;
  std::uint64_t volume;
};

// Whether `node` (described by `info`), opened by the name of `entry` in `directory`, holds the
// entry that was listed: the identities agree where the volume gives them, and where it gives
// none, or the platform follows links, the path behind the handle does.
bool holds_listed(NodeFileSystem& fs, const Held& directory, const DirectoryEntry& entry,
                  NodeHandle node, const NodeInfo& info) {
  const bool known = entry.id.known() && info.id.known();
  if (known && (entry.id != info.id ||
                (directory.volume != 0 && info.volume != 0 && directory.volume != info.volume))) {
    return false;
  }
  return fs.holds_entry(directory.handle, node, entry.name_view(), known);
}

// Opens `name` in `parent` for deletion, or, when that is refused (another handle that does
// not share deletion, the process's current directory), with the rest of `access` only.
NodeHandle open_for_removal(NodeFileSystem& fs, NodeHandle parent, std::u16string_view name,
                            std::uint32_t access) {
  // Every node opened for removal may have its attributes cleared first.
  access |= kAccessWriteAttributes;
  const NodeHandle node = fs.open_at(parent, name, access | kAccessDelete);
  return node != kNoNode ? node : fs.open_at(parent, name, access);
}

// Deletes a link through a handle that holds the link itself; what it points to is never
// looked at, and its attributes stay as they are.
DeleteTreeResult remove_link(NodeFileSystem& fs, NodeHandle link) {
  return fs.delete_node(link) ? kTreeRemoved : kRemovalFailed;
}

// Deletes one file listed in `directory` through its own handle, opened by the listed name
// without following a link. A link is deleted as itself. An entry that the handle shows to be
// other than the plain file that was listed (a link that the platform followed, an entry swapped
// after the listing) is left untouched, and counts as a failed deletion.
bool delete_listed_file(NodeFileSystem& fs, const Held& directory, const DirectoryEntry& entry) {
  const OpenNode file(fs, open_for_removal(fs, directory.handle, entry.name_view(), 0));
  NodeInfo info;
  if (!file || !fs.query(file.get(), info)) return false;
  if (is_link(info.attributes)) return fs.delete_node(file.get());
  if (is_link(entry.attributes) || is_directory(info.attributes) ||
      !holds_listed(fs, directory, entry, file.get(), info)) {
    return false;
  }
  // The attributes of a file with other names are theirs too, wherever they are: it goes as it
  // is, or stays as it is.
  if (info.links > 1) return fs.delete_node(file.get());
  fs.set_attributes_of(file.get(), 0);  // so that read-only files can be deleted
  return fs.delete_node(file.get());
}

// The entries of an open directory, listed through its handle and looked up by name: the
// finder chooses which names match a pattern, and this tells what each of them is in the
// directory that is open. The listing runs only as far as the lookups need; entries passed over
// on the way wait in a table, so a listing in another order than the finder's still serves.
class ListedEntries {
 public:
  ListedEntries(NodeFileSystem& fs, NodeHandle directory) : fs_(fs), directory_(directory) {}
  ListedEntries(const ListedEntries&) = delete;
  ListedEntries& operator=(const ListedEntries&) = delete;
  ~ListedEntries() {
    if (listing_ != kNoSearch) fs_.list_close(listing_);
  }

  // The entry named exactly `name`, or null when the directory does not list it (or the listing
  // failed).
  const DirectoryEntry* find(std::u16string_view name) {
    if (auto passed = passed_.find(name); passed != passed_.end()) {
      entry_.attributes = passed->second.attributes;
      entry_.id = passed->second.id;
      entry_.name_length = name.size();
      std::copy(name.begin(), name.end(), entry_.name);
      passed_.erase(passed);
      return &entry_;
    }
    while (next()) {
      if (entry_.name_view() == name) return &entry_;
      passed_.emplace(std::u16string(entry_.name_view()), Passed{entry_.attributes, entry_.id});
    }
    return nullptr;
  }

  // The next entry of the listing into `entry_`; false at its end.
  bool next() {
    if (ended_) return false;
    if (!started_) {
      started_ = true;
      listing_ = fs_.list_first(directory_, entry_, ListingUse::kWhole);
      ended_ = listing_ == kNoSearch;
    } else {
      ended_ = !fs_.list_next(listing_, entry_);
    }
    return !ended_;
  }
  const DirectoryEntry& entry() const { return entry_; }

 private:
  struct Passed {
    std::uint32_t attributes;
    FileId id;
  };
  // Looked up by a view of a name, so that a lookup allocates nothing.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view name) const {
      return std::hash<std::u16string_view>{}(name);
    }
  };
  NodeFileSystem& fs_;
  NodeHandle directory_;
  SearchHandle listing_ = kNoSearch;
  bool started_ = false;
  bool ended_ = false;
  DirectoryEntry entry_;
  std::unordered_map<std::u16string, Passed, NameHash, std::equal_to<>> passed_;
};

// Opens the directory that `pattern` names its entries in, following a link there as the
// caller's path does: the text before the last separator, or the current directory (of the
// drive, for "X:name").
NodeHandle open_pattern_directory(FileSystem& fs, const char16_t* pattern) {
  std::u16string directory(pattern);
  const std::size_t cut = text::last_separator(directory);
  const bool drive = directory.size() >= 2 && directory[1] == u':' &&
                     ((directory[0] >= u'A' && directory[0] <= u'Z') ||
                      (directory[0] >= u'a' && directory[0] <= u'z'));
  if (cut != text::kNotFound) {
    directory.resize(cut + 1);
  } else {
    directory.resize(drive ? 2 : 0);
  }
  if (directory.empty() || directory.back() == u':') directory.push_back(u'.');
  return fs.open_path(directory.c_str(), kAccessList | kOpenFollowingLinks);
}

// One level of the walk: the plain directory it entered, held open, and the second listing of
// it, which stays open while the walk is below it. Levels live on the heap, so a tree thousands
// of levels deep (a long path of short names) takes no more stack than a flat one; a level
// above the one at work holds its handle and its listing's place, and no buffer.
struct Level {
  Level(NodeFileSystem& fs, Held held, bool owned)
      : owner(fs, owned ? held.handle : kNoNode), directory(held) {}
  OpenNode owner;  // closes the handle of every level but the top, which delete_top owns
  Held directory;
  std::optional<Listing> subdirectories;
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
DeleteTreeResult enter(NodeFileSystem& fs, Level& level, DirectoryEntry& entry) {
  {
    Listing files(fs, level.directory.handle, entry, ListingUse::kWhole);
    if (!files) return kFilesNotDeleted;
    do {
      if (is_directory(entry.attributes)) continue;
      if (!delete_listed_file(fs, level.directory, entry)) return kFilesNotDeleted;
    } while (files.next(entry));
  }
  level.subdirectories.emplace(fs, level.directory.handle, entry, ListingUse::kHeld);
  if (!*level.subdirectories) return kRelistingFailed;
  level.fetched = true;
  return kTreeRemoved;
}

// Empties and removes the plain directory held as `top`, depth first: at each level its files in
// listing order, then each subdirectory whole in listing order, then the level itself. A
// subdirectory is entered only when it is the plain directory that was listed; one whose handle
// holds a link is removed as a link, and any other is left untouched (-4).
DeleteTreeResult delete_directory(NodeFileSystem& fs, Held top) {
  Levels levels;
  auto& stack = levels.stack();
  DirectoryEntry entry;  // the entry being looked at, of the innermost level
  stack.push_back(std::make_unique<Level>(fs, top, false));
  if (const DeleteTreeResult result = enter(fs, *stack.back(), entry); result != kTreeRemoved) {
    return result;
  }
  while (!stack.empty()) {
    Level& level = *stack.back();
    if (!level.fetched && !level.subdirectories->next(entry)) {
      // Every subdirectory is gone: the listing ends, then the level itself goes.
      level.subdirectories.reset();
      fs.set_attributes_of(level.directory.handle, 0);
      if (!fs.delete_node(level.directory.handle)) return kRemovalFailed;
      stack.pop_back();
      continue;
    }
    level.fetched = false;
    if (entry.is_dots()) continue;
    if (!is_directory(entry.attributes)) return kFileRemains;

    auto sub = std::make_unique<Level>(
        fs, Held{open_for_removal(fs, level.directory.handle, entry.name_view(), kAccessList), 0},
        true);
    NodeInfo info;
    if (sub->directory.handle == kNoNode || !fs.query(sub->directory.handle, info)) {
      return kFilesNotDeleted;
    }
    if (is_link(info.attributes)) {
      if (remove_link(fs, sub->directory.handle) != kTreeRemoved) return kRemovalFailed;
      continue;
    }
    // A platform that follows a link despite being asked not to shows the target here: a plain
    // directory, which the listing did not show (reparse point) or with another identity.
    if (!is_plain_directory(entry.attributes) || !is_plain_directory(info.attributes) ||
        !holds_listed(fs, level.directory, entry, sub->directory.handle, info)) {
      return kRemovalFailed;
    }
    sub->directory.volume = info.volume;
    Level& entered = *sub;
    stack.push_back(std::move(sub));
    if (const DeleteTreeResult result = enter(fs, entered, entry); result != kTreeRemoved) {
      return result;
    }
  }
  return kTreeRemoved;
}

// DelFile. The pattern's directory is opened first and held: the finder picks the matching
// names, and each is deleted through a handle opened relative to that directory, so that a
// directory swapped for a link meanwhile cannot send a deletion anywhere else.
DeleteFilesResult delete_files(FileSystem& fs, const char16_t* pattern, Edge edge) {
  NodeFileSystem& nodes = fs.nodes();
  const OpenNode directory(nodes, open_pattern_directory(fs, pattern));
  NodeInfo info;
  if (!directory || !nodes.query(directory.get(), info)) return kNoMatch;
  PatternFinder finder(fs, edge);
  if (!finder.FindFile(pattern)) return kNoMatch;
  ListedEntries listed(nodes, directory.get());
  const Held held{directory.get(), info.volume};
  bool more;
  do {
    more = finder.FindNext();
    if (finder.IsDots() || finder.MatchesMask(kAttributeDirectory)) continue;
    const DirectoryEntry* entry = listed.find(finder.GetFileName());
    if (entry == nullptr || !delete_listed_file(nodes, held, *entry)) return kFileNotDeleted;
  } while (more);
  return kFilesDeleted;
}

char16_t folded(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// Whether a listed name is the name a path gave, as the file system compares names (letters
// of either case), for a volume that gives no identity to find the entry by.
bool same_name(std::u16string_view listed, std::u16string_view given) {
  return std::equal(listed.begin(), listed.end(), given.begin(), given.end(),
                    [](char16_t a, char16_t b) { return folded(a) == folded(b); });
}

// The walk from the top, `full` a full path that names no drive or share root. The top is held
// before it is judged: its parent is opened by path (a link on the way there followed, as the
// caller's path leads), the top is opened in it as itself, never through a link, and found in
// the parent's listing; then the checks every level gets decide what it is.
DeleteTreeResult delete_top(FileSystem& fs, const std::u16string& full) {
  NodeFileSystem& nodes = fs.nodes();
  const std::size_t cut = text::last_backslash(full);
  if (cut == text::kNotFound || cut + 1 == full.size()) return kFilesNotDeleted;
  const std::u16string parent_path = full.substr(0, cut + 1);
  const std::u16string_view name = std::u16string_view(full).substr(cut + 1);

  const OpenNode parent(nodes,
                        fs.open_path(parent_path.c_str(), kAccessList | kOpenFollowingLinks));
  NodeInfo parent_info;
  if (!parent || !nodes.query(parent.get(), parent_info)) return kFilesNotDeleted;
  constexpr std::uint32_t access = kAccessList | kAccessWriteAttributes;
  NodeHandle opened = nodes.open_at(parent.get(), name, access | kAccessDelete);
  if (opened == kNoNode) opened = nodes.open_at(parent.get(), name, access);
  const OpenNode top(nodes, opened);
  NodeInfo info;
  if (!top || !nodes.query(top.get(), info)) return kFilesNotDeleted;

  // The top's entry in its parent: the one of its name (letters of either case), else the one
  // of its identity, for a name spelt another way (an 8.3 name). An entry found by identity is
  // judged under the name the path gave: on a platform that followed a link, the target's own
  // entry has that identity, and only its name tells it from the link. The parent's listing ends
  // before the walk starts.
  DirectoryEntry entry;
  bool named = false, identified = false;
  {
    ListedEntries listed(nodes, parent.get());
    while (!named && listed.next()) {
      const DirectoryEntry& candidate = listed.entry();
      if (candidate.is_dots()) continue;
      if (same_name(candidate.name_view(), name)) {
        entry = candidate, named = true;
      } else if (!identified && candidate.id.known() && info.id.known() &&
                 candidate.id == info.id) {
        entry = candidate, identified = true;
      }
    }
  }
  const bool found = named || identified;
  if (!named && identified && name.size() <= kMaxNameUnits) {
    entry.name_length = name.size();
    std::copy(name.begin(), name.end(), entry.name);
  }
  if (!found) return kFilesNotDeleted;

  // A volume root can be spelt in ways no path rule knows (a volume GUID, a device path): the
  // handle tells.
  if (is_directory(info.attributes) && nodes.is_volume_root(top.get())) return kFilesNotDeleted;
  // A link given as the tree itself is removed like a link met inside a tree.
  if (is_link(info.attributes)) return remove_link(nodes, top.get());
  if (!is_directory(info.attributes)) return kFilesNotDeleted;
  // The listing showed a link, and the handle a plain directory: the platform followed the link.
  const Held held_parent{parent.get(), parent_info.volume};
  if (!is_plain_directory(entry.attributes) ||
      !holds_listed(nodes, held_parent, entry, top.get(), info)) {
    return kRemovalFailed;
  }
  return delete_directory(nodes, Held{top.get(), info.volume});
}

// The walk from its top; `dir` is the path as given (tarn.dll) or in its long form (tarnw.dll).
DeleteTreeResult delete_from_top(FileSystem& fs, std::u16string dir, Edge edge) {
  text::drop_trailing_backslash(dir);

  // A drive or share root would have the walk empty the whole volume: refuse it, however it is
  // spelt ("..", "X:/", a relative path from the root), by judging the full path as well.
  if (text::names_root(dir)) return kFilesNotDeleted;
  // The walk works on the full path, resolved once, so that another thread changing the
  // current directory meanwhile cannot send it elsewhere.
  std::u16string full;
  if (!full_path_of(fs, dir.c_str(), full) || !fits_edge(fs, edge, full)) return kFilesNotDeleted;
  text::drop_trailing_backslash(full);
  if (text::names_root(full)) return kFilesNotDeleted;
  return delete_top(fs, full);
}

}  // namespace

DeleteFilesResult delete_files_as_given(FileSystem& fs, const char16_t* pattern, Edge edge) {
  // The finder would take a null pattern as "*.*" and empty the current directory.
  if (pattern == nullptr) return kNoMatch;
  return delete_files(fs, pattern, edge);
}

DeleteTreeResult delete_tree_as_given(FileSystem& fs, std::u16string path, Edge edge) {
  return delete_from_top(fs, std::move(path), edge);
}

DeleteFilesResult delete_matching_files(FileSystem& fs, const char16_t* pattern) {
  const std::optional<std::u16string> whole = long_path(fs, pattern);
  if (!whole) return kNoMatch;
  return delete_files(fs, whole->c_str(), Edge::kUtf16);
}

DeleteTreeResult delete_tree(FileSystem& fs, const char16_t* path) {
  if (path == nullptr) return kFilesNotDeleted;
  // Judged as given too: "C:" would resolve to the drive's current directory, yet names the
  // drive, as it does for a path that tarn.dll was given.
  std::u16string given(path);
  text::drop_trailing_backslash(given);
  if (text::names_root(given)) return kFilesNotDeleted;
  std::optional<std::u16string> whole = long_path(fs, path);
  if (!whole) return kFilesNotDeleted;
  return delete_from_top(fs, std::move(*whole), Edge::kUtf16);
}

}  // namespace tarn::fsutil
