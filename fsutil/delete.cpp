#include "fsutil/delete.h"

#include <string>
#include <string_view>

#include "fsutil/finder.h"
#include "fsutil/long_path.h"
#include "fsutil/path_text.h"

namespace tarn::fsutil {
namespace {

template <class Char>
constexpr Char kEveryEntryText[] = {'\\', '*', '.', '*', 0};
template <class Char>
constexpr std::basic_string_view<Char> kEveryEntry = kEveryEntryText<Char>;

bool is_link(std::uint32_t attributes) { return (attributes & kAttributeReparsePoint) != 0; }

// Removes a link to a directory (junction, symbolic link, mount point) without looking at what
// it points to.
template <class Char>
std::int32_t remove_link(BasicFileSystem<Char>& fs, const Char* link) {
  return fs.remove_directory(link) ? 0 : -4;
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

// One level of the walk; `dir` has no trailing backslash.
template <class Char>
std::int32_t delete_level(BasicFileSystem<Char>& fs, std::basic_string_view<Char> dir) {
  // One string serves as the level's pattern and, cut back, as its own path.
  std::basic_string<Char> pattern;
  pattern.reserve(dir.size() + kEveryEntry<Char>.size());
  pattern.append(dir).append(kEveryEntry<Char>);

  if (delete_files(fs, pattern.c_str()) != 0) return -2;

  {
    BasicPatternFinder<Char> finder(fs);
    if (!finder.FindFile(pattern.c_str())) return -1;
    std::basic_string<Char> subdirectory;
    bool more;
    do {
      more = finder.FindNextFile();
      if (finder.IsDots()) continue;
      if (!finder.MatchesMask(kAttributeDirectory)) return -3;
      finder.GetFilePath(subdirectory);
      const std::int32_t result = finder.MatchesMask(kAttributeReparsePoint)
                                      ? remove_link(fs, subdirectory.c_str())
                                      : delete_level<Char>(fs, subdirectory);
      if (result != 0) return result;
    } while (more);
    // The finder closes here: an open search on the directory would keep it from going.
  }

  pattern.resize(dir.size());
  fs.set_attributes(pattern.c_str(), 0);
  return fs.remove_directory(pattern.c_str()) ? 0 : -4;
}

// The walk from its top; `dir` is the path as given (ANSI) or in its long form (UTF-16).
template <class Char>
std::int32_t delete_from_top(BasicFileSystem<Char>& fs, std::basic_string<Char> dir) {
  const PathText<Char> text(fs);
  text.drop_trailing_backslash(dir);

  // A drive or share root would have the walk empty the whole volume: refuse it, however it is
  // spelt ("..", "X:/", a relative path from the root), by judging the full path as well.
  if (text.names_root(dir)) return -2;
  constexpr std::size_t limit = kPathLimit<Char>;
  FullPathBuffer<Char> full;
  const std::size_t length = fs.full_path(dir.c_str(), full.data(), limit);
  if (length == 0 || length >= limit ||
      text.names_root(std::basic_string_view<Char>(full.data(), length))) {
    return -2;
  }

  // A link given as the tree itself is removed like a link met inside a tree.
  const std::uint32_t attributes = fs.attributes(dir.c_str());
  if (attributes != kInvalidAttributes && (attributes & kAttributeDirectory) != 0 &&
      is_link(attributes)) {
    return remove_link(fs, dir.c_str());
  }
  return delete_level<Char>(fs, dir);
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
