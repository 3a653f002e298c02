// The long form of a UTF-16 path. The UTF-16 utilities hand the platform nothing but absolute
// paths in the "\\?\" form, which the platform takes verbatim up to 32,767 characters instead of
// stopping at MAX_PATH. A relative path is resolved against the current directory once, here,
// at the start of a call, so a walk that runs long still works in the directory it began in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fsutil/file_system.h"

namespace tarn::fsutil {

// "C:\a" and "a" (with C:\work current) become "\\?\C:\a" and "\\?\C:\work\a"; "\\server\share\a"
// becomes "\\?\UNC\server\share\a". The platform's full-path rules apply first: "." and ".."
// resolved, forward slashes turned into backslashes, a trailing backslash kept. A path already
// in the "\\?\" form is taken as it is, and so is a device path ("\\.\"). Nothing when the path
// is empty or cannot be resolved, or its long form would exceed 32,767 characters.
std::optional<std::u16string> long_path(FileSystem& fs, const char16_t* path);

// The platform's full path of `path` (GetFullPathName) into `full`: false when it cannot be
// resolved or would reach 32,767 characters. Asks with room for MAX_PATH first, so that the
// usual short path costs no large buffer.
bool full_path_of(FileSystem& fs, const char16_t* path, std::u16string& full);

}  // namespace tarn::fsutil
