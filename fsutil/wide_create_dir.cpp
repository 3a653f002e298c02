#include <optional>
#include <string>

#include "fsutil/create_dir.h"
#include "fsutil/create_dir_impl.h"
#include "fsutil/long_path.h"
#include "text/path.h"

namespace tarn::fsutil {

std::int32_t create_directory_path(WideFileSystem& fs, const char16_t* path) {
  if (path == nullptr || *path == 0) return 0;
  const std::optional<std::u16string> whole = long_path(fs, path);
  if (!whole) return -1;
  return create_levels(fs, *whole, text::root_length(*whole));
}

}  // namespace tarn::fsutil
