#include "fsutil/long_path.h"

namespace tarn::fsutil {
namespace {

constexpr std::u16string_view kLongPrefix = u"\\\\?\\";
constexpr std::u16string_view kLongUncPrefix = u"\\\\?\\UNC\\";
constexpr std::u16string_view kDevicePrefix = u"\\\\.\\";

bool starts_with_ignoring_case(std::u16string_view path, std::u16string_view prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (lower(path[i]) != lower(prefix[i])) return false;
  }
  return true;
}

bool is_drive_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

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
  if (given.starts_with(kLongPrefix)) return std::u16string(given);

  std::u16string full;
  if (!full_path_of(fs, path, full)) return std::nullopt;
  const std::u16string_view resolved(full);

  std::u16string result;
  if (resolved.starts_with(kDevicePrefix) || resolved.starts_with(kLongPrefix)) {
    result.assign(resolved);
  } else if (resolved.size() >= 2 && resolved[0] == u'\\' && resolved[1] == u'\\') {
    result.reserve(kLongUncPrefix.size() + resolved.size());
    result.append(kLongUncPrefix).append(resolved.substr(2));
  } else if (resolved.size() >= 2 && is_drive_letter(resolved[0]) && resolved[1] == u':') {
    result.reserve(kLongPrefix.size() + resolved.size());
    result.append(kLongPrefix).append(resolved);
  } else {
    result.assign(resolved);
  }
  if (result.size() >= kMaxLongPath) return std::nullopt;
  return result;
}

void drop_long_prefix(std::u16string& path) {
  if (starts_with_ignoring_case(path, kLongUncPrefix)) {
    path.replace(0, kLongUncPrefix.size(), u"\\\\");
  } else if (path.starts_with(kLongPrefix) && path.size() >= 6 && is_drive_letter(path[4]) &&
             path[5] == u':') {
    path.erase(0, kLongPrefix.size());
  }
}

}  // namespace tarn::fsutil
