// Directory creation: a directory with every missing directory above it.
#pragma once

#include <cstdint>
#include <string>

#include "fsutil/file_system.h"

namespace tarn::fsutil {

// CreateDir and CreateDirW, after their edge (code_page_edge.h, utf16_edge.h). Returns 0 when
// `path` exists (as anything, a file included) or every missing level was created; also for an
// empty or null path, where nothing is done. Returns -1 when creating a level failed; the levels
// created before it stay. The path is made whole first as `edge` says: for tarnw.dll absolute
// and long (long_path.h), for tarn.dll its full form within MAX_PATH bytes in the code page. The
// walk up stops at the root of that form, which is tested, never created; a missing root gives
// -1.
std::int32_t create_directory(FileSystem& fs, const char16_t* path, Edge edge);

// The walk itself over `whole`, a full path, level by level: up by path to the deepest level
// that exists (the root, `floor` units long, at most, which is tested and never created), then
// down through handles, each missing level created in the one above it. 0 when `whole` exists
// or every missing level was made; -1 otherwise, the levels made before the failure kept.
std::int32_t create_levels(FileSystem& fs, const std::u16string& whole, std::size_t floor);

}  // namespace tarn::fsutil
