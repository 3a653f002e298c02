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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fsutil/delete_impl.h"

namespace tarn::fsutil {
namespace {

using delete_detail::delete_files;
using delete_detail::delete_from_top;
using delete_detail::delete_listed_file;
using delete_detail::OpenNode;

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

}  // namespace

namespace delete_detail {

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

}  // namespace delete_detail

DeleteFilesResult delete_matching_files(FileSystem& fs, const char* pattern) {
  // The finder would take a null pattern as "*.*" and empty the current directory.
  if (pattern == nullptr) return kNoMatch;
  return delete_files(fs, pattern);
}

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

DeleteTreeResult delete_tree(FileSystem& fs, const char* path) {
  if (path == nullptr) return kFilesNotDeleted;
  return delete_from_top(fs, std::string(path));
}

}  // namespace tarn::fsutil
