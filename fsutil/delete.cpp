// DelDir walks the tree through handles. Deciding from a listing that an entry is a directory
// and then opening it by its path leaves a moment in which anyone who can write inside the tree
// can swap that directory for a junction or symbolic link, and the walk would then delete
// whatever the link points to with the caller's rights (the race of CVE-2022-21658). So every
// level is held open as a directory handle, every entry is opened relative to it without
// following links, and a directory is entered only when the listing, the opened handle and the
// file identity all agree that it is the plain directory that was listed. Files and directories
// are deleted through their own handles, never by path. DelFile works the same way on the one
// directory its pattern names: it holds that directory open, so swapping it for a link after
// the call has begun cannot send a deletion into the link's target.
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
  Listing(NodeFileSystem& fs, NodeHandle directory, DirectoryEntry& first)
      : fs_(fs), listing_(fs.list_first(directory, first)) {}
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  ~Listing() { end(); }
  explicit operator bool() const { return listing_ != kNoSearch; }
  SearchHandle get() const { return listing_; }
  bool next(DirectoryEntry& entry) { return fs_.list_next(listing_, entry); }
  void end() {
    if (listing_ != kNoSearch) fs_.list_close(listing_);
    listing_ = kNoSearch;
  }

 private:
  NodeFileSystem& fs_;
  SearchHandle listing_;
};

// Opens `name` in `parent` for deletion, or, when that is refused (another handle that does
// not share deletion, the process's current directory), with the rest of `access` only.
NodeHandle open_for_removal(NodeFileSystem& fs, NodeHandle parent, std::u16string_view name,
                            std::uint32_t access) {
  // Every node opened for removal has its attributes cleared first.
  access |= kAccessWriteAttributes;
  const NodeHandle node = fs.open_at(parent, name, access | kAccessDelete);
  return node != kNoNode ? node : fs.open_at(parent, name, access);
}

// Deletes a link through a handle that holds the link itself; what it points to is never
// looked at, and its attributes stay as they are.
DeleteTreeResult remove_link(NodeFileSystem& fs, NodeHandle link) {
  return fs.delete_node(link) ? kTreeRemoved : kRemovalFailed;
}

// Owns an open node and closes it.
class OpenNode {
 public:
  OpenNode(NodeFileSystem& fs, NodeHandle node) : fs_(fs), node_(node) {}
  OpenNode(const OpenNode&) = delete;
  OpenNode& operator=(const OpenNode&) = delete;
  ~OpenNode() {
    if (node_ != kNoNode) fs_.close(node_);
  }
  NodeHandle get() const { return node_; }
  explicit operator bool() const { return node_ != kNoNode; }

 private:
  NodeFileSystem& fs_;
  NodeHandle node_;
};

// The entries of an open directory, listed through its handle and looked up by name: the
// finder chooses which names match a pattern, and this tells what each of them is in the
// directory that is open. The listing runs only as far as the lookups need; entries passed over
// on the way wait in a table, so a listing in another order than the finder's still serves.
class ListedEntries {
 public:
  ListedEntries(NodeFileSystem& fs, NodeHandle directory);
  ListedEntries(const ListedEntries&) = delete;
  ListedEntries& operator=(const ListedEntries&) = delete;
  ~ListedEntries();

  // The entry named exactly `name`, or null when the directory does not list it (or the listing
  // failed).
  const DirectoryEntry* find(std::u16string_view name);
  // The listing, open once find has been called.
  SearchHandle listing() const { return listing_; }

 private:
  struct Passed {
    std::uint32_t attributes;
    std::uint64_t file_id;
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

// Deletes one file listed in `directory` through its own handle, opened by the listed name
// without following a link. A link is deleted as itself. An entry that the handle shows to be
// other than the plain file that was listed (a link that the platform followed, an entry swapped
// after the listing) is left untouched, and counts as a failed deletion.
bool delete_listed_file(NodeFileSystem& fs, NodeHandle directory, SearchHandle listing,
                        const DirectoryEntry& entry) {
  const OpenNode file(fs, open_for_removal(fs, directory, entry.name_view(), 0));
  NodeInfo info;
  if (!file || !fs.query(file.get(), info)) return false;
  if (is_link(info.attributes)) return fs.delete_node(file.get());
  if (is_link(entry.attributes) || is_directory(info.attributes) || info.file_id != entry.file_id ||
      !fs.holds_listed_entry(listing, file.get(), entry)) {
    return false;
  }
  fs.set_attributes_of(file.get(), 0);  // so that read-only files can be deleted
  return fs.delete_node(file.get());
}

ListedEntries::ListedEntries(NodeFileSystem& fs, NodeHandle directory)
    : fs_(fs), directory_(directory) {}

ListedEntries::~ListedEntries() {
  if (listing_ != kNoSearch) fs_.list_close(listing_);
}

const DirectoryEntry* ListedEntries::find(std::u16string_view name) {
  if (auto passed = passed_.find(name); passed != passed_.end()) {
    entry_.attributes = passed->second.attributes;
    entry_.file_id = passed->second.file_id;
    entry_.name_length = name.size();
    std::copy(name.begin(), name.end(), entry_.name);
    passed_.erase(passed);
    return &entry_;
  }
  while (!ended_) {
    if (!started_) {
      started_ = true;
      listing_ = fs_.list_first(directory_, entry_);
      ended_ = listing_ == kNoSearch;
    } else {
      ended_ = !fs_.list_next(listing_, entry_);
    }
    if (ended_) break;
    if (entry_.name_view() == name) return &entry_;
    passed_.emplace(std::u16string(entry_.name_view()), Passed{entry_.attributes, entry_.file_id});
  }
  return nullptr;
}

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

// One level of the walk below the top: the plain directory it entered, held open, and the
// second listing of it, which stays open while the walk is below it. Levels live on the heap, so
// a tree thousands of levels deep (a long path of short names) takes no more stack than a flat
// one.
struct Level {
  Level(NodeFileSystem& fs, NodeHandle node, bool owned)
      : owner(fs, owned ? node : kNoNode), handle(node) {}
  OpenNode owner;  // closes the handle of every level but the top, which the caller owns
  NodeHandle handle;
  std::optional<Listing> subdirectories;
  DirectoryEntry entry;  // the entry of the second listing being looked at
  bool fetched = false;  // whether `entry` holds one not yet looked at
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

// Deletes the files of a level, then starts its second listing: what the first pass could not
// delete, or what came meanwhile, shows there.
DeleteTreeResult enter(NodeFileSystem& fs, Level& level) {
  {
    Listing files(fs, level.handle, level.entry);
    if (!files) return kFilesNotDeleted;
    do {
      if (is_directory(level.entry.attributes)) continue;
      if (!delete_listed_file(fs, level.handle, files.get(), level.entry)) return kFilesNotDeleted;
    } while (files.next(level.entry));
  }
  level.subdirectories.emplace(fs, level.handle, level.entry);
  if (!*level.subdirectories) return kRelistingFailed;
  level.fetched = true;
  return kTreeRemoved;
}

// Empties and removes the plain directory open as `top`, depth first: at each level its files in
// listing order, then each subdirectory whole in listing order, then the level itself. A
// subdirectory is entered only when it is the plain directory that was listed; one whose handle
// holds a link is removed as a link, and any other is left untouched (-4).
DeleteTreeResult delete_directory(NodeFileSystem& fs, NodeHandle top) {
  Levels levels;
  auto& stack = levels.stack();
  stack.push_back(std::make_unique<Level>(fs, top, false));
  if (const DeleteTreeResult result = enter(fs, *stack.back()); result != kTreeRemoved) {
    return result;
  }
  while (!stack.empty()) {
    Level& level = *stack.back();
    if (!level.fetched && !level.subdirectories->next(level.entry)) {
      // Every subdirectory is gone: the listing ends, then the level itself goes.
      level.subdirectories.reset();
      fs.set_attributes_of(level.handle, 0);
      if (!fs.delete_node(level.handle)) return kRemovalFailed;
      stack.pop_back();
      continue;
    }
    level.fetched = false;
    const DirectoryEntry& entry = level.entry;
    if (entry.is_dots()) continue;
    if (!is_directory(entry.attributes)) return kFileRemains;

    auto sub = std::make_unique<Level>(
        fs, open_for_removal(fs, level.handle, entry.name_view(), kAccessList), true);
    NodeInfo info;
    if (sub->handle == kNoNode || !fs.query(sub->handle, info)) return kFilesNotDeleted;
    if (is_link(info.attributes)) {
      if (remove_link(fs, sub->handle) != kTreeRemoved) return kRemovalFailed;
      continue;
    }
    // A platform that follows a link despite being asked not to shows the target here: a plain
    // directory, which the listing did not show (reparse point) or with another identity.
    if (!is_plain_directory(entry.attributes) || !is_plain_directory(info.attributes) ||
        info.file_id != entry.file_id ||
        !fs.holds_listed_entry(level.subdirectories->get(), sub->handle, entry)) {
      return kRemovalFailed;
    }
    Level& entered = *sub;
    stack.push_back(std::move(sub));
    if (const DeleteTreeResult result = enter(fs, entered); result != kTreeRemoved) return result;
  }
  return kTreeRemoved;
}

// DelFile. The pattern's directory is opened first and held: the finder picks the matching
// names, and each is deleted through a handle opened relative to that directory, so that a
// directory swapped for a link meanwhile cannot send a deletion anywhere else.
DeleteFilesResult delete_files(FileSystem& fs, const char16_t* pattern, Edge edge) {
  NodeFileSystem& nodes = fs.nodes();
  const OpenNode directory(nodes, open_pattern_directory(fs, pattern));
  if (!directory) return kNoMatch;
  PatternFinder finder(fs, edge);
  if (!finder.FindFile(pattern)) return kNoMatch;
  ListedEntries listed(nodes, directory.get());
  bool more;
  do {
    more = finder.FindNext();
    if (finder.IsDots() || finder.MatchesMask(kAttributeDirectory)) continue;
    const DirectoryEntry* entry = listed.find(finder.GetFileName());
    if (entry == nullptr || !delete_listed_file(nodes, directory.get(), listed.listing(), *entry)) {
      return kFileNotDeleted;
    }
  } while (more);
  return kFilesDeleted;
}

// The walk from `top`, a handle opened from a full path that is no drive or share root, where
// the path showed `listed_attributes`.
DeleteTreeResult delete_opened_tree(NodeFileSystem& fs, NodeHandle top,
                                    std::uint32_t listed_attributes) {
  NodeInfo info;
  if (!fs.query(top, info)) return kFilesNotDeleted;
  // A volume root can be spelt in ways no path rule knows (a volume GUID, a device path): the
  // handle tells.
  if (is_directory(info.attributes) && fs.is_volume_root(top)) return kFilesNotDeleted;
  // A link given as the tree itself is removed like a link met inside a tree.
  if (is_link(info.attributes)) return remove_link(fs, top);
  if (!is_directory(info.attributes)) return kFilesNotDeleted;
  // The path showed a link, and the handle a plain directory: the platform followed the link.
  if (!is_plain_directory(listed_attributes)) return kRemovalFailed;
  return delete_directory(fs, top);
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
  if (text::names_root(full)) return kFilesNotDeleted;

  const std::uint32_t attributes = fs.attributes(full.c_str());
  if (attributes == kInvalidAttributes || (attributes & kAttributeDirectory) == 0)
    return kFilesNotDeleted;
  constexpr std::uint32_t access = kAccessList | kAccessWriteAttributes;
  NodeHandle top = fs.open_path(full.c_str(), access | kAccessDelete);
  if (top == kNoNode) top = fs.open_path(full.c_str(), access);
  const OpenNode opened(fs.nodes(), top);
  if (!opened) return kFilesNotDeleted;
  return delete_opened_tree(fs.nodes(), opened.get(), attributes);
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
