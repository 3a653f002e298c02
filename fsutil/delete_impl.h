// The width-bound ends of deletion, for the two files that run them: delete.cpp (ANSI) and
// wide_delete.cpp (UTF-16), apart so that a module using only one width links only that one.
// Between them lies the walk through handles, which has no width (delete_opened_tree).
#pragma once

#include <string>
#include <string_view>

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

template <class Char>
std::int32_t delete_files(BasicFileSystem<Char>& fs, const Char* pattern) {
  BasicPatternFinder<Char> finder(fs);
  if (!finder.FindFile(pattern)) return -1;
  std::basic_string<Char> path;
  bool more;
  do {
    more = finder.FindNext();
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
  if (attributes == kInvalidAttributes || (attributes & kAttributeDirectory) == 0) return -2;
  NodeHandle top = fs.open_path(full, kAccessList | kAccessDelete);
  if (top == kNoNode) top = fs.open_path(full, kAccessList);
  const OpenNode opened(fs, top);
  if (!opened) return -2;
  return delete_opened_tree(fs, opened.get(), attributes);
}

}  // namespace tarn::fsutil::delete_detail
