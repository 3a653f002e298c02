// Directory creation: a directory with every missing directory above it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fsutil/file_system.h"
#include "path/path.h"

namespace tarn::fsutil {

// How the caller spelt a path: for path parsing, which changes some names (path/path.h:
// parsing_changes_name), or in the long form ("\\?\"), which asks for every name as it stands.
// The edges may make the long form themselves; only what the caller wrote counts here.
enum class Spelling { kParsed, kAsWritten };
inline Spelling spelling_of(std::u16string_view given) {
  return given.starts_with(path::kLongPrefix) ? Spelling::kAsWritten : Spelling::kParsed;
}

// CreateDir and CreateDirW, after their edge (code_page_edge.h, utf16_edge.h), which hands on
// `whole`, the path resolved: its full form within tarn.dll's limit, or its long form, taken once
// at the start of the call, and how the caller spelt it. Walks level by level: up by path to the
// deepest level that exists (the root of `whole` at most, path::root_length, which is tested and
// never created), then down through handles, each missing level created in the one above it.
// Returns 0 when `whole` exists (as anything, a file included) or every missing level was made;
// -1 when creating a level failed, the levels made before it kept, and when the root is missing.
// With `spelling` kParsed, a level whose name path parsing would change (a device name such as
// nul or com1.x, a trailing dot or space) gives -1 before anything is asked or made: the ordinary
// calls, and DelDir, could never reach it.
std::int32_t create_directory(FileSystem& fs, const std::u16string& whole, Spelling spelling);

}  // namespace tarn::fsutil
