// The separator rules of text/path.h for the width a utility runs in: ANSI paths by the lead
// bytes of the port's code page, UTF-16 paths by whole code units. The walks hold one of these
// and read the same whatever the width.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "fsutil/file_system.h"
#include "text/path.h"

namespace tarn::fsutil {

template <class Char>
class PathText;

template <>
class PathText<char> {
 public:
  explicit PathText(const FileSystem& fs) : lead_(fs.lead_bytes()) {}
  bool ends_with_backslash(std::string_view path) const {
    return text::ends_with_backslash(path, lead_);
  }
  bool ends_with_separator(std::string_view path) const {
    return text::ends_with_separator(path, lead_);
  }
  void drop_trailing_backslash(std::string& path) const {
    text::drop_trailing_backslash(path, lead_);
  }
  std::size_t last_separator(std::string_view path) const {
    return text::last_separator(path, lead_);
  }
  std::string_view parent_directory(std::string_view path) const {
    return text::parent_directory(path, lead_);
  }
  std::string_view finder_root(std::string_view path) const {
    return text::finder_root(path, lead_);
  }
  bool names_root(std::string_view path) const { return text::names_root(path, lead_); }

 private:
  const text::LeadByteTable& lead_;
};

template <>
class PathText<char16_t> {
 public:
  explicit PathText(const WideFileSystem&) {}
  bool ends_with_backslash(std::u16string_view path) const {
    return text::ends_with_backslash(path);
  }
  bool ends_with_separator(std::u16string_view path) const {
    return text::ends_with_separator(path);
  }
  void drop_trailing_backslash(std::u16string& path) const { text::drop_trailing_backslash(path); }
  std::size_t last_separator(std::u16string_view path) const { return text::last_separator(path); }
  std::u16string_view parent_directory(std::u16string_view path) const {
    return text::parent_directory(path);
  }
  std::u16string_view finder_root(std::u16string_view path) const {
    return text::finder_root(path);
  }
  bool names_root(std::u16string_view path) const { return text::names_root(path); }
};

// Room for a full path of the width: on the stack for ANSI's MAX_PATH, on the heap for the
// 64 KiB of a long UTF-16 path, which a deep walk must not pile up on the stack.
template <class Char>
struct FullPathBuffer {
  std::array<Char, kMaxPath> storage;
  Char* data() { return storage.data(); }
};
template <>
struct FullPathBuffer<char16_t> {
  std::u16string storage = std::u16string(kMaxLongPath, u'\0');
  char16_t* data() { return storage.data(); }
};

}  // namespace tarn::fsutil
