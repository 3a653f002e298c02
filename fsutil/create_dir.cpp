#include "fsutil/create_dir.h"

#include <optional>
#include <string_view>
#include <vector>

#include "fsutil/long_path.h"
#include "text/path.h"

namespace tarn::fsutil {

std::int32_t create_levels(FileSystem& fs, const std::u16string& whole, std::size_t floor) {
  // The length of `path` without one trailing backslash.
  const auto without_trailing_backslash = [](std::u16string_view path) {
    return text::ends_with_backslash(path) ? path.size() - 1 : path.size();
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
    const std::u16string level = whole.substr(0, length);
    if (fs.attributes(level.c_str()) != kInvalidAttributes) break;
    missing.push_back(length);
    length = without_trailing_backslash(text::parent_directory(level));
  }

  // Create them on the way back down, parents first.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const std::u16string level = whole.substr(0, *it);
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

std::int32_t create_directory_path(FileSystem& fs, const char16_t* path) {
  if (path == nullptr || *path == 0) return 0;
  const std::optional<std::u16string> whole = long_path(fs, path);
  if (!whole) return -1;
  return create_levels(fs, *whole, text::root_length(*whole));
}

}  // namespace tarn::fsutil
