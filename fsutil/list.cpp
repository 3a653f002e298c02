#include "fsutil/list.h"

#include <cstring>
#include <string>

#include "fsutil/finder.h"
#include "fsutil/long_path.h"

namespace tarn::fsutil {
namespace {

// Counts the plain files `pattern` lists and hands the full path of each to
// take(index, path) when `wanted` says so for that index.
template <class Char, class Wanted, class Take>
std::int32_t list_into(BasicFileSystem<Char>& fs, const Char* pattern, Wanted wanted, Take take) {
  BasicPatternFinder<Char> finder(fs);
  if (!finder.FindFile(pattern)) return -1;
  std::int32_t count = 0;
  std::basic_string<Char> path;
  bool more;
  do {
    more = finder.FindNextFile();
    if (finder.IsDots() || finder.MatchesMask(kAttributeDirectory)) continue;
    if (wanted(count)) {
      finder.GetFilePath(path);
      take(count, path);
    }
    ++count;
  } while (more);
  return count;
}

constexpr char16_t kEveryEntry[] = u"*.*";

}  // namespace

std::int32_t list_files(FileSystem& fs, const char* pattern, char** path_buffers,
                        std::int32_t copy_paths) {
  return list_into(
      fs, pattern, [&](std::int32_t) { return copy_paths != 0; },
      [&](std::int32_t index, const std::string& path) {
        std::memcpy(path_buffers[index], path.c_str(), path.size() + 1);
      });
}

std::int32_t list_files(WideFileSystem& fs, const char16_t* pattern, char16_t** path_buffers,
                        std::int32_t buffer_count, std::int32_t buffer_chars) {
  const std::optional<std::u16string> whole =
      long_path(fs, pattern == nullptr ? kEveryEntry : pattern);
  if (!whole) return -1;
  const bool caller_wrote_long_form =
      pattern != nullptr && std::u16string_view(pattern).starts_with(u"\\\\?\\");
  const bool writes = path_buffers != nullptr && buffer_count > 0 && buffer_chars > 0;
  const auto room = static_cast<std::size_t>(buffer_chars);
  return list_into(
      fs, whole->c_str(), [&](std::int32_t index) { return writes && index < buffer_count; },
      [&](std::int32_t index, std::u16string& path) {
        char16_t* buffer = path_buffers[index];
        if (buffer == nullptr) return;
        if (!caller_wrote_long_form) drop_long_prefix(path);
        if (path.size() + 1 > room) {
          buffer[0] = u'\0';
          return;
        }
        std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(char16_t));
      });
}

}  // namespace tarn::fsutil
