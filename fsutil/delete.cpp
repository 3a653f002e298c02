// DelDir walks the tree through handles. Deciding from a listing that an entry is a directory
// and then opening it by its path leaves a moment in which anyone who can write inside the tree
// can swap that directory for a junction or symbolic link, and the walk would then delete
// whatever the link points to with the caller's rights (the race of CVE-2022-21658). So every
// level is held open as a directory handle, every entry is opened relative to it without
// following links, and a directory is entered only when the listing, the opened handle and the
// file identity all agree that it is the plain directory that was listed. Files and directories
// are deleted through their own handles, never by path.
#include "fsutil/delete.h"

#include <string>
#include <string_view>

#include "fsutil/finder.h"
#include "fsutil/long_path.h"
#include "fsutil/path_text.h"

namespace tarn::fsutil {
namespace {

bool is_link(std::uint32_t attributes) { return (attributes & kAttributeReparsePoint) != 0; }
bool is_directory(std::uint32_t attributes) { return (attributes & kAttributeDirectory) != 0; }
bool is_plain_directory(std::uint32_t attributes) {
  return is_directory(attributes) && !is_link(attributes);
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
  const NodeHandle node = fs.open_at(parent, name, access | kAccessDelete);
  return node != kNoNode ? node : fs.open_at(parent, name, access);
}

// Deletes a link through a handle that holds the link itself; what it points to is never
// looked at, and its attributes stay as they are.
std::int32_t remove_link(NodeFileSystem& fs, NodeHandle link) {
  return fs.delete_node(link) ? 0 : -4;
}

// Deletes one file listed in `directory`. An entry that the handle shows to be other than the
// plain file that was listed (a link that the platform followed, an entry swapped after the
// listing) is left untouched, and counts as a failed deletion.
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

std::int32_t delete_directory(NodeFileSystem& fs, NodeHandle directory);

// One subdirectory listed in `directory`: entered and removed whole when it is the plain
// directory that was listed, removed as a link when its handle holds a link, and otherwise
// left untouched (-4).
std::int32_t delete_listed_directory(NodeFileSystem& fs, NodeHandle directory, SearchHandle listing,
                                     const DirectoryEntry& entry) {
  const OpenNode sub(fs, open_for_removal(fs, directory, entry.name_view(), kAccessList));
  NodeInfo info;
  if (!sub || !fs.query(sub.get(), info)) return -2;
  if (is_link(info.attributes)) return remove_link(fs, sub.get());
  // A platform that follows a link despite being asked not to shows the target here: a plain
  // directory, which the listing did not show (reparse point) or with another identity.
  if (!is_plain_directory(entry.attributes) || !is_plain_directory(info.attributes) ||
      info.file_id != entry.file_id || !fs.holds_listed_entry(listing, sub.get(), entry)) {
    return -4;
  }
  return delete_directory(fs, sub.get());
}

// Empties and removes the plain directory open as `directory`: its files in listing order,
// then each subdirectory whole in listing order, then the directory itself.
std::int32_t delete_directory(NodeFileSystem& fs, NodeHandle directory) {
  DirectoryEntry entry;
  {
    Listing files(fs, directory, entry);
    if (!files) return -2;
    do {
      if (is_directory(entry.attributes)) continue;
      if (!delete_listed_file(fs, directory, files.get(), entry)) return -2;
    } while (files.next(entry));
  }
  {
    // Listed again: what the first pass could not delete, or what came meanwhile, shows here.
    Listing subdirectories(fs, directory, entry);
    if (!subdirectories) return -1;
    do {
      if (entry.is_dots()) continue;
      if (!is_directory(entry.attributes)) return -3;
      const std::int32_t result =
          delete_listed_directory(fs, directory, subdirectories.get(), entry);
      if (result != 0) return result;
    } while (subdirectories.next(entry));
  }
  fs.set_attributes_of(directory, 0);
  return fs.delete_node(directory) ? 0 : -4;
}

template <class Char>
std::int32_t delete_files(BasicFileSystem<Char>& fs, const Char* pattern) {
  BasicPatternFinder<Char> finder(fs);
  if (!finder.FindFile(pattern)) return -1;
  std::basic_string<Char> path;
  bool more;
  do {
    more = finder.FindNextFile();
    if (finder.IsDots() || finder.MatchesMask(kAttributeDirectory)) continue;
    finder.GetFilePath(path);
    fs.set_attributes(path.c_str(), 0);  // so that read-only files can be deleted
    if (!fs.delete_file(path.c_str())) return -2;
  } while (more);
  return 0;
}

// The walk from its top; `dir` is the path as given (ANSI) or in its long form (UTF-16).
template <class Char>
std::int32_t delete_from_top(BasicFileSystem<Char>& fs, std::basic_string<Char> dir) {
  const PathText<Char> text(fs);
  text.drop_trailing_backslash(dir);

  // A drive or share root would have the walk empty the whole volume: refuse it, however it is
  // spelt ("..", "X:/", a relative path from the root), by judging the full path as well.
  if (text.names_root(dir)) return -2;
  // The walk works on the full path, resolved once, so that another thread changing the
  // current directory meanwhile cannot send it elsewhere.
  constexpr std::size_t limit = kPathLimit<Char>;
  FullPathBuffer<Char> buffer;
  const std::size_t length = fs.full_path(dir.c_str(), buffer.data(), limit);
  if (length == 0 || length >= limit) return -2;
  const Char* full = buffer.data();
  if (text.names_root(std::basic_string_view<Char>(full, length))) return -2;

  const std::uint32_t attributes = fs.attributes(full);
  if (attributes == kInvalidAttributes || !is_directory(attributes)) return -2;
  NodeHandle top = fs.open_path(full, kAccessList | kAccessDelete);
  if (top == kNoNode) top = fs.open_path(full, kAccessList);
  const OpenNode opened(fs, top);
  if (!opened) return -2;
  return delete_opened_tree(fs, opened.get(), attributes);
}

}  // namespace

std::int32_t delete_matching_files(FileSystem& fs, const char* pattern) {
  // The finder would take a null pattern as "*.*" and empty the current directory.
  if (pattern == nullptr) return -1;
  return delete_files(fs, pattern);
}

std::int32_t delete_matching_files(WideFileSystem& fs, const char16_t* pattern) {
  const std::optional<std::u16string> whole = long_path(fs, pattern);
  if (!whole) return -1;
  return delete_files(fs, whole->c_str());
}

std::int32_t delete_opened_tree(NodeFileSystem& fs, NodeHandle top,
                                std::uint32_t listed_attributes) {
  NodeInfo info;
  if (!fs.query(top, info)) return -2;
  // A volume root can be spelt in ways no path rule knows (a volume GUID, a device path): the
  // handle tells.
  if (is_directory(info.attributes) && fs.is_volume_root(top)) return -2;
  // A link given as the tree itself is removed like a link met inside a tree.
  if (is_link(info.attributes)) return remove_link(fs, top);
  if (!is_directory(info.attributes)) return -2;
  // The path showed a link, and the handle a plain directory: the platform followed the link.
  if (!is_plain_directory(listed_attributes)) return -4;
  return delete_directory(fs, top);
}

std::int32_t delete_tree(FileSystem& fs, const char* path) {
  if (path == nullptr) return -2;
  return delete_from_top(fs, std::string(path));
}

std::int32_t delete_tree(WideFileSystem& fs, const char16_t* path) {
  if (path == nullptr) return -2;
  // Judged as given too: "C:" would resolve to the drive's current directory, yet names the
  // drive, as it does for the ANSI walk.
  std::u16string given(path);
  text::drop_trailing_backslash(given);
  if (text::names_root(given)) return -2;
  std::optional<std::u16string> whole = long_path(fs, path);
  if (!whole) return -2;
  return delete_from_top(fs, std::move(*whole));
}

}  // namespace tarn::fsutil
