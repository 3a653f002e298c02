#include "text/path.h"
#include "text/path_rules.h"

namespace tarn::text {

using namespace rules;

namespace {

// The offset just past the `count`-th separator at or after `from`, or the whole length.
std::size_t past_separators(std::u16string_view path, std::size_t from, int count) {
  for (std::size_t i = from; i < path.size(); ++i) {
    if (is_separator(path[i]) && --count == 0) return i + 1;
  }
  return path.size();
}

}  // namespace

std::size_t last_backslash(std::u16string_view path) {
  return last_backslash_in(path, Utf16Units());
}

std::size_t last_separator(std::u16string_view path) {
  return last_separator_in(path, Utf16Units());
}

bool ends_with_backslash(std::u16string_view path) {
  return ends_with_backslash_in(path, Utf16Units());
}

bool ends_with_separator(std::u16string_view path) {
  return ends_with_separator_in(path, Utf16Units());
}

void drop_trailing_backslash(std::u16string& path) {
  if (ends_with_backslash(path)) path.pop_back();
}

std::u16string_view parent_directory(std::u16string_view path) {
  const std::size_t cut = last_backslash(path);
  return cut == kNotFound ? std::u16string_view{} : path.substr(0, cut);
}

std::u16string_view finder_root(std::u16string_view full_path) {
  const std::size_t cut = last_separator(full_path);
  return cut == kNotFound ? full_path : full_path.substr(0, cut);
}

bool names_root(std::u16string_view path) { return names_root_in(path, Utf16Units()); }

std::size_t root_length(std::u16string_view path) {
  const auto starts = [&](std::u16string_view prefix) {
    return path.size() >= prefix.size() &&
           equals_ignoring_case(path.substr(0, prefix.size()),
                                std::string(prefix.begin(), prefix.end()));
  };
  auto drive_root = [&](std::size_t at) -> std::size_t {
    if (!is_drive(path.substr(at, 2))) return 0;
    return at + (path.size() > at + 2 && is_separator(path[at + 2]) ? 3 : 2);
  };
  if (starts(u"\\\\?\\UNC\\")) return past_separators(path, 8, 2);
  if (starts(u"\\\\?\\") || starts(u"\\\\.\\")) return drive_root(4);
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    return past_separators(path, 2, 2);
  }
  return drive_root(0);
}

}  // namespace tarn::text
