// The width-bound ends of deletion, for the two files that run them: delete.cpp (ANSI) and
// wide_delete.cpp (UTF-16), apart so that a module using only one width links only that one.
// Between them lies the walk through handles, which has no width (delete_opened_tree).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "fsutil/delete.h"
#include "fsutil/finder.h"
#include "fsutil/path_text.h"

namespace tarn::fsutil::delete_detail {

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
                        const DirectoryEntry& entry);

// Opens the directory that `pattern` names its entries in, following a link there as the
// caller's path does: the text before the last separator, or the current directory (of the
// drive, for "X:name").
template <class Char>
NodeHandle open_pattern_directory(BasicFileSystem<Char>& fs, const Char* pattern) {
  std::basic_string<Char> directory(pattern);
  const PathText<Char> text(fs);
  const std::size_t cut = text.last_separator(directory);
  const bool drive = directory.size() >= 2 && directory[1] == ':' &&
                     ((directory[0] >= 'A' && directory[0] <= 'Z') ||
                      (directory[0] >= 'a' && directory[0] <= 'z'));
  if (cut != text::kNotFound) {
    directory.resize(cut + 1);
  } else {
    directory.resize(drive ? 2 : 0);
  }
  if (directory.empty() || directory.back() == ':') directory.push_back('.');
  return fs.open_path(directory.c_str(), kAccessList | kOpenFollowingLinks);
}

// DelFile. The pattern's directory is opened first and held: the finder picks the matching
// names, and each is deleted through a handle opened relative to that directory, so that a
// directory swapped for a link meanwhile cannot send a deletion anywhere else.
template <class Char>
DeleteFilesResult delete_files(BasicFileSystem<Char>& fs, const Char* pattern) {
  NodeFileSystem& nodes = fs.nodes();
  const OpenNode directory(nodes, open_pattern_directory(fs, pattern));
  if (!directory) return kNoMatch;
  BasicPatternFinder<Char> finder(fs);
  if (!finder.FindFile(pattern)) return kNoMatch;
  ListedEntries listed(nodes, directory.get());
  char16_t name[kMaxNameUnits];
  bool more;
  do {
    more = finder.FindNext();
    if (finder.IsDots() || finder.MatchesMask(kAttributeDirectory)) continue;
    const std::size_t length = fs.node_name(finder.GetFileName(), name, kMaxNameUnits);
    const DirectoryEntry* entry = length == 0 ? nullptr : listed.find({name, length});
    if (entry == nullptr || !delete_listed_file(nodes, directory.get(), listed.listing(), *entry)) {
      return kFileNotDeleted;
    }
  } while (more);
  return kFilesDeleted;
}

// The walk from its top; `dir` is the path as given (ANSI) or in its long form (UTF-16).
template <class Char>
DeleteTreeResult delete_from_top(BasicFileSystem<Char>& fs, std::basic_string<Char> dir) {
  const PathText<Char> text(fs);
  text.drop_trailing_backslash(dir);

  // A drive or share root would have the walk empty the whole volume: refuse it, however it is
  // spelt ("..", "X:/", a relative path from the root), by judging the full path as well.
  if (text.names_root(dir)) return kFilesNotDeleted;
  // The walk works on the full path, resolved once, so that another thread changing the
  // current directory meanwhile cannot send it elsewhere.
  constexpr std::size_t limit = kPathLimit<Char>;
  FullPathBuffer<Char> buffer;
  const std::size_t length = fs.full_path(dir.c_str(), buffer.data(), limit);
  if (length == 0 || length >= limit) return kFilesNotDeleted;
  const Char* full = buffer.data();
  if (text.names_root(std::basic_string_view<Char>(full, length))) return kFilesNotDeleted;

  const std::uint32_t attributes = fs.attributes(full);
  if (attributes == kInvalidAttributes || (attributes & kAttributeDirectory) == 0)
    return kFilesNotDeleted;
  constexpr std::uint32_t access = kAccessList | kAccessWriteAttributes;
  NodeHandle top = fs.open_path(full, access | kAccessDelete);
  if (top == kNoNode) top = fs.open_path(full, access);
  const OpenNode opened(fs.nodes(), top);
  if (!opened) return kFilesNotDeleted;
  return delete_opened_tree(fs.nodes(), opened.get(), attributes);
}

}  // namespace tarn::fsutil::delete_detail
