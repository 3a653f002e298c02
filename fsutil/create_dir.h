// Directory creation: a directory with every missing directory above it.
#pragma once

#include <cstdint>
#include <string>

#include "fsutil/file_system.h"

namespace tarn::fsutil {

// Returns 0 when `path` exists (as anything, a file included) or every missing level was
// created; also for an empty or null path, where nothing is done. Returns -1 when creating a
// level failed; the levels created before it stay. The path is first made absolute and long
// (long_path.h), and the walk up stops at the root of that form ("\\?\X:\",
// "\\?\UNC\server\share\"): the root is tested, never created, and a missing root gives -1.
std::int32_t create_directory_path(FileSystem& fs, const char16_t* path);

// The walk itself over `whole` as it is given, level by level. `floor` is the length of a root
// the walk does not go above (0: none, the walk goes up to the empty string).
std::int32_t create_levels(FileSystem& fs, const std::u16string& whole, std::size_t floor);

}  // namespace tarn::fsutil
