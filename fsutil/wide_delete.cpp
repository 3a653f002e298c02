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

DeleteFilesResult delete_matching_files(WideFileSystem& fs, const char16_t* pattern) {
  const std::optional<std::u16string> whole = long_path(fs, pattern);
  if (!whole) return kNoMatch;
  return delete_files(fs, whole->c_str());
}

DeleteTreeResult delete_tree(WideFileSystem& fs, const char16_t* path) {
  if (path == nullptr) return kFilesNotDeleted;
  // Judged as given too: "C:" would resolve to the drive's current directory, yet names the
  // drive, as it does for the ANSI walk.
  std::u16string given(path);
  text::drop_trailing_backslash(given);
  if (text::names_root(given)) return kFilesNotDeleted;
  std::optional<std::u16string> whole = long_path(fs, path);
  if (!whole) return kFilesNotDeleted;
  return delete_from_top(fs, std::move(*whole));
}

}  // namespace tarn::fsutil
