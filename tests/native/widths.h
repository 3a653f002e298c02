// The two widths of the file utilities as types, for tests that run one table over both: each
// holds a fake of its width over the same in-memory tree, and runs an export's logic with paths
// given in UTF-8 (plain ANSI for the ANSI width). The tree is set up and inspected the same way
// for both, and its log of handle operations reads the same.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "fsutil/code_page_edge.h"
#include "fsutil/utf16_edge.h"

namespace tarn::fsutil {

// Caller buffers of GetDirFiles for either width, pre-filled so that stray writes show.
template <class Char>
struct PathBuffers {
  static constexpr int kCount = 4;
  static constexpr int kRoom = 64;  // what the UTF-16 listing is told; ANSI has no bound
  Char storage[kCount][kMaxPath];
  Char* pointers[kCount];
  PathBuffers() {
    for (int n = 0; n < kCount; ++n) {
      std::fill(std::begin(storage[n]), std::end(storage[n]), Char('#'));
      pointers[n] = storage[n];
    }
  }
  bool untouched(int n) const {
    return std::all_of(std::begin(storage[n]), std::end(storage[n]),
                       [](Char c) { return c == Char('#'); });
  }
  // Whether buffer n holds a path and nothing past the room it was given.
  std::string text(int n) const;
};

// tarn.dll's exports: paths in the file calls' code page, converted at the edge
// (code_page_edge.h). The fake's code page is UTF-8 unless a test sets another.
struct AnsiWidth {
  using Char = char;
  static constexpr const char* kName = "ANSI";
  fakes::FakeFileSystem fs;

  fakes::FakeTree& tree() { return fs.tree; }
  std::int32_t create_dir(const std::string& path) { return fsutil::create_dir(fs, path.c_str()); }
  std::int32_t delete_files(const std::string& pattern) { return del_file(fs, pattern.c_str()); }
  std::int32_t delete_tree(const std::string& path) { return fsutil::del_dir(fs, path.c_str()); }
  std::int32_t list(const std::string& pattern, PathBuffers<char>& buffers) {
    return get_dir_files(fs, pattern.c_str(), buffers.pointers, 1);
  }
};

struct WideWidth {
  using Char = char16_t;
  static constexpr const char* kName = "UTF-16";
  fakes::FakeFileSystem fs;

  fakes::FakeTree& tree() { return fs.tree; }
  std::int32_t create_dir(const std::string& path) {
    return fsutil::create_dir_w(fs, fakes::utf16(path).c_str());
  }
  std::int32_t delete_files(const std::string& pattern) {
    return del_file_w(fs, fakes::utf16(pattern).c_str());
  }
  std::int32_t delete_tree(const std::string& path) {
    return fsutil::del_dir_w(fs, fakes::utf16(path).c_str());
  }
  std::int32_t list(const std::string& pattern, PathBuffers<char16_t>& buffers) {
    return get_dir_files_w(fs, fakes::utf16(pattern).c_str(), buffers.pointers,
                           PathBuffers<char16_t>::kCount, PathBuffers<char16_t>::kRoom);
  }
};

template <>
inline std::string PathBuffers<char>::text(int n) const {
  return std::string(storage[n], std::find(std::begin(storage[n]), std::end(storage[n]), '\0'));
}
template <>
inline std::string PathBuffers<char16_t>::text(int n) const {
  return fakes::utf8(
      std::u16string(storage[n], std::find(std::begin(storage[n]), std::end(storage[n]), u'\0')));
}

using Widths = testing::Types<AnsiWidth, WideWidth>;

// Names the typed tests by width.
struct WidthNames {
  template <class Width>
  static std::string GetName(int) {
    return Width::kName == std::string("ANSI") ? "Ansi" : "Utf16";
  }
};

}  // namespace tarn::fsutil
