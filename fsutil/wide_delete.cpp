#include <optional>
#include <string>
#include <utility>

#include "fsutil/delete.h"
#include "fsutil/delete_impl.h"
#include "fsutil/long_path.h"
#include "text/path.h"

namespace tarn::fsutil {

using delete_detail::delete_files;
using delete_detail::delete_from_top;

std::int32_t delete_matching_files(WideFileSystem& fs, const char16_t* pattern) {
  const std::optional<std::u16string> whole = long_path(fs, pattern);
  if (!whole) return -1;
  return delete_files(fs, whole->c_str());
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
