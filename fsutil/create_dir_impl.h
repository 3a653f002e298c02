// The walk of directory creation, for the two files that run it: create_dir.cpp (ANSI) and
// wide_create_dir.cpp (UTF-16), apart so that a module using only one width links only that one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fsutil/file_system.h"
#include "fsutil/path_text.h"

namespace tarn::fsutil {

// Creates `whole` level by level. `floor` is the length of a root the walk does not go above
// (0: none, the walk goes up to the empty string).
template <class Char>
std::int32_t create_levels(BasicFileSystem<Char>& fs, const std::basic_string<Char>& whole,
                           std::size_t floor) {
  using String = std::basic_string<Char>;
  const PathText<Char> text(fs);
  // The length of `path` without one trailing backslash character.
  const auto without_trailing_backslash = [&](std::basic_string_view<Char> path) {
    return text.ends_with_backslash(path) ? path.size() - 1 : path.size();
  };

  // Walk up one backslash at a time to the deepest level that exists, remembering the missing
  // ones. Every level is a prefix of the whole path, so its length names it. A loop rather than
  // a call per level keeps a path of many thousands of backslashes off the stack.
  std::vector<std::size_t> missing;
  std::size_t length = without_trailing_backslash(whole);
  while (length != 0) {
    if (floor != 0 && length <= floor) {
      // The root itself: it exists or nothing can be made below it.
      if (fs.attributes(whole.substr(0, floor).c_str()) == kInvalidAttributes) return -1;
      break;
    }
    const String level = whole.substr(0, length);
    if (fs.attributes(level.c_str()) != kInvalidAttributes) break;
    missing.push_back(length);
    const std::basic_string_view<Char> parent = text.parent_directory(level);
    length = without_trailing_backslash(parent);
  }

  // Create them on the way back down, parents first.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const String level = whole.substr(0, *it);
    if (fs.create_directory(level.c_str())) continue;
    // Someone else may have created the level since it was tested (or it is the same
    // directory spelt with one more backslash): a directory standing there now is what was
    // asked for.
    if (fs.nodes().last_error() != kErrorAlreadyExists) return -1;
    const std::uint32_t now = fs.attributes(level.c_str());
    if (now == kInvalidAttributes || (now & kAttributeDirectory) == 0) return -1;
  }
  return 0;
}

}  // namespace tarn::fsutil
