#include "fsutil/long_path.h"

#include "path/path.h"

namespace tarn::fsutil {

bool full_path_of(FileSystem& fs, const char16_t* path, std::u16string& full) {
  full.resize(kMaxPath);
  std::size_t length = fs.full_path(path, full.data(), full.size());
  if (length >= full.size() && length < kMaxLongPath) {
    // Too long for the first room: the answer is the room it needs, NUL included.
    full.resize(length);
    length = fs.full_path(path, full.data(), full.size());
  }
  if (length == 0 || length >= full.size() || length >= kMaxLongPath) return false;
  full.resize(length);
  return true;
}

std::optional<std::u16string> long_path(FileSystem& fs, const char16_t* path) {
  if (path == nullptr || *path == 0) return std::nullopt;
  const std::u16string_view given(path);
  if (given.size() >= kMaxLongPath) return std::nullopt;
  if (given.starts_with(path::kLongPrefix)) return std::u16string(given);

  std::u16string full;
  if (!full_path_of(fs, path, full)) return std::nullopt;
  std::u16string result = path::with_long_prefix(full);
  if (result.size() >= kMaxLongPath) return std::nullopt;
  return result;
}

}  // namespace tarn::fsutil
