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

// The walk itself over `whole`, a full path, level by level: up by path to the deepest level
// that exists (the root, `floor` units long, at most, which is tested and never created), then
// down through handles, each missing level created in the one above it. 0 when `whole` exists
// or every missing level was made; -1 otherwise, the levels made before the failure kept.
std::int32_t create_levels(FileSystem& fs, const std::u16string& whole, std::size_t floor);

}  // namespace tarn::fsutil
