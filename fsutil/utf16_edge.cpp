#include "fsutil/utf16_edge.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "fsutil/create_dir.h"
#include "fsutil/list.h"
#include "fsutil/long_path.h"
#include "path/path.h"

namespace tarn::fsutil {
namespace {

constexpr char16_t kEveryEntry[] = u"*.*";

// The listing loop over the long form of `pattern`, handing take(index, path) each wanted path
// in the form the caller gets it back: without "\\?\" unless the pattern had it or the entry's
// name is one that path parsing would change (a trailing dot or space, a device name), which
// only the "\\?\" form keeps as it stands. An entry whose name no path can carry
// (path::is_plain_name: "a:b", "x\y", "q?") is given by its 8.3 name where the volume gives a
// plain one, else left out, neither counted nor written.
template <class Wanted, class Take>
std::int32_t list_wide(FileSystem& fs, const char16_t* pattern, Wanted wanted, Take take) {
  ResolvedPattern resolved;
  if (!resolve_pattern_w(fs, pattern == nullptr ? kEveryEntry : pattern, resolved)) return -1;
  const bool caller_wrote_long_form =
      pattern != nullptr && std::u16string_view(pattern).starts_with(path::kLongPrefix);
  std::u16string path;
  return list_into(
      fs, resolved, [](const std::u16string&) { return true; },
      [&](std::int32_t index, const PatternFinder& finder) {
        std::u16string_view name = finder.file_name();
        if (!path::is_plain_name(name)) {
          name = finder.short_name();
          if (!path::is_plain_name(name) || path::parsing_changes_name(name)) {
            return Taken::kSkipped;
          }
        }
        if (wanted(index)) {
          path.assign(finder.folder());
          path.append(name);
          if (path::parsing_changes_name(name)) {
            path::device_to_long_form(path);
          } else if (!caller_wrote_long_form) {
            path::drop_long_prefix(path);
          }
          take(index, path);
        }
        return Taken::kCounted;
      });
}

}  // namespace

bool resolve_pattern_w(FileSystem& fs, const char16_t* pattern, ResolvedPattern& resolved) {
  std::optional<std::u16string> whole = long_path(fs, pattern);
  if (!whole) return false;
  resolved.folder = path::pattern_folder(*whole);
  resolved.search = std::move(*whole);
  // The long form's full path dropped a mask's trailing dot; the search is asked the mask as
  // written, as tarn.dll's search is, so "*." keeps matching only names without an extension.
  const std::u16string_view mask = path::dotted_mask(pattern);
  if (!mask.empty() && !std::u16string_view(pattern).starts_with(path::kLongPrefix)) {
    resolved.search = resolved.folder;
    resolved.search.append(mask);
  }
  return true;
}

std::int32_t create_dir_w(FileSystem& fs, const char16_t* path) {
  if (path == nullptr || *path == 0) return 0;
  const std::optional<std::u16string> whole = long_path(fs, path);
  if (!whole) return -1;
  return create_directory(fs, *whole, spelling_of(path));
}

DeleteFilesResult del_file_w(FileSystem& fs, const char16_t* pattern) {
  ResolvedPattern resolved;
  if (!resolve_pattern_w(fs, pattern, resolved)) return kNoMatch;
  return delete_files(fs, resolved);
}

DeleteTreeResult del_dir_w(FileSystem& fs, const char16_t* path) {
  if (path == nullptr) return kFilesNotDeleted;
  // Judged as given, before it is resolved: "C:" resolves to the drive's current directory, yet
  // names the drive. remove_tree judges the long form again.
  std::u16string given(path);
  path::drop_trailing_backslash(given);
  if (path::names_root(given)) return kFilesNotDeleted;
  std::optional<std::u16string> whole = long_path(fs, path);
  if (!whole) return kFilesNotDeleted;
  return remove_tree(fs, std::move(*whole));
}

std::int32_t get_dir_files_w(FileSystem& fs, const char16_t* pattern, char16_t** path_buffers,
                             std::int32_t buffer_count, std::int32_t buffer_chars) {
  const bool writes = path_buffers != nullptr && buffer_count > 0 && buffer_chars > 0;
  const auto room = static_cast<std::size_t>(buffer_chars);
  return list_wide(
      fs, pattern, [&](std::int32_t index) { return writes && index < buffer_count; },
      [&](std::int32_t index, const std::u16string& path) {
        char16_t* buffer = path_buffers[index];
        if (buffer == nullptr) return;
        if (path.size() + 1 > room) {
          buffer[0] = u'\0';
          return;
        }
        std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(char16_t));
      });
}

std::int32_t count_dir_files_w(FileSystem& fs, const char16_t* pattern,
                               std::int32_t* longest_chars) {
  // Written first, so a listing that ends in an exception leaves the documented 0 too.
  if (longest_chars != nullptr) *longest_chars = 0;
  std::size_t longest = 0;
  const std::int32_t count = list_wide(
      fs, pattern, [](std::int32_t) { return true; },
      [&](std::int32_t, const std::u16string& path) {
        longest = std::max(longest, path.size() + 1);
      });
  // A long path is at most 32,767 characters, so the room always fits the result type.
  if (longest_chars != nullptr) *longest_chars = static_cast<std::int32_t>(longest);
  return count;
}

}  // namespace tarn::fsutil
