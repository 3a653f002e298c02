#include <cstring>
#include <optional>
#include <string>

#include "fsutil/list.h"
#include "fsutil/list_impl.h"
#include "fsutil/long_path.h"

namespace tarn::fsutil {
namespace {

constexpr char16_t kEveryEntry[] = u"*.*";

}  // namespace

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
