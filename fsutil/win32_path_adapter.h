// The Win32 adapter of the path operations, one for both widths: a class over a small table of
// the system calls of one width, the "A" calls or the "W" calls, as a VFS keeps its system calls
// in a table. The width's own file (win32_file_system.cpp, win32_wide_file_system.cpp) fills the
// table, so a module that uses one width imports that width's calls only: tarnw.dll imports no
// ANSI file function. The handle operations go with every width to the one win32_nodes().
#pragma once

#include <windows.h>

#include <cstring>
#include <string_view>
#include <type_traits>

#include "fsutil/file_system.h"
#include "fsutil/win32_failure_path.h"
#include "fsutil/win32_nodes.h"

namespace tarn::fsutil {

// The calls of one width. Char is char (the "A" calls) or char16_t (the "W" calls, which take
// the UTF-16 strings as the wchar_t they are on Windows).
template <class Char>
struct Win32PathCalls {
  using FindData = std::conditional_t<sizeof(Char) == 1, WIN32_FIND_DATAA, WIN32_FIND_DATAW>;

  HANDLE (*find_first)(const Char* pattern, FindData* data);
  BOOL (*find_next)(HANDLE search, FindData* data);
  DWORD (*full_path)(const Char* path, DWORD size, Char* buffer);
  DWORD (*attributes)(const Char* path);
  BOOL (*set_attributes)(const Char* path, DWORD attributes);
  BOOL (*create_directory)(const Char* path);
  BOOL (*delete_file)(const Char* path);
  BOOL (*remove_directory)(const Char* path);
  HANDLE(*create_file)
  (const Char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
  // A name of the width in UTF-16: its length, or 0 when it does not fit or does not convert.
  std::size_t (*to_utf16)(std::basic_string_view<Char> name, char16_t* buffer, std::size_t size);
  const text::LeadByteTable& (*lead_bytes)();
};

template <class Char>
class Win32PathAdapter final : public BasicFileSystem<Char> {
 public:
  using Entry = BasicFindEntry<Char>;
  using FindData = typename Win32PathCalls<Char>::FindData;
  static_assert(sizeof(FindData::cFileName) == sizeof(Entry::name));

  explicit Win32PathAdapter(const Win32PathCalls<Char>& calls)
      : BasicFileSystem<Char>(win32_nodes()), calls_(calls) {}

  const text::LeadByteTable& lead_bytes() const override { return calls_.lead_bytes(); }

  SearchHandle find_first(const Char* pattern, Entry& first) override {
    FindData data;
    const HANDLE search = calls_.find_first(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) return noted_failure_at(pattern), kNoSearch;
    take_entry(data, first);
    return reinterpret_cast<SearchHandle>(search);
  }

  bool find_next(SearchHandle search, Entry& next) override {
    FindData data;
    if (!calls_.find_next(reinterpret_cast<HANDLE>(search), &data)) return false;
    take_entry(data, next);
    return true;
  }

  void find_close(SearchHandle search) override { FindClose(reinterpret_cast<HANDLE>(search)); }

  std::size_t full_path(const Char* path, Char* buffer, std::size_t size) override {
    return calls_.full_path(path, static_cast<DWORD>(size), buffer);
  }

  std::uint32_t attributes(const Char* path) override {
    const DWORD found = calls_.attributes(path);
    if (found == INVALID_FILE_ATTRIBUTES) noted_failure_at(path);
    return found;
  }
  bool set_attributes(const Char* path, std::uint32_t attributes) override {
    return calls_.set_attributes(path, attributes) != 0;
  }
  bool create_directory(const Char* path) override {
    return calls_.create_directory(path) != 0 || noted_failure_at(path);
  }
  bool delete_file(const Char* path) override { return calls_.delete_file(path) != 0; }
  bool remove_directory(const Char* path) override { return calls_.remove_directory(path) != 0; }

  NodeHandle open_path(const Char* path, std::uint32_t access) override {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if ((access & kOpenFollowingLinks) == 0) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE node =
        calls_.create_file(path, node_access_mask(access), kNodeShareAll, OPEN_EXISTING, flags);
    if (node == INVALID_HANDLE_VALUE) return noted_failure_at(path), kNoNode;
    return reinterpret_cast<NodeHandle>(node);
  }

  std::size_t node_name(std::basic_string_view<Char> name, char16_t* buffer,
                        std::size_t size) override {
    return calls_.to_utf16(name, buffer, size);
  }

 private:
  // Notes a failed call on `path` for GetLastFailureW; false. Only the UTF-16 width notes: the
  // record is read by tarnw.dll's exports alone.
  static bool noted_failure_at(const Char* path) {
    if constexpr (sizeof(Char) == sizeof(char16_t)) note_failure_at(path);
    return false;
  }

  static void take_entry(const FindData& data, Entry& entry) {
    entry.attributes = data.dwFileAttributes;
    std::memcpy(entry.name, data.cFileName, sizeof entry.name);
    entry.name[kMaxPath - 1] = 0;
  }

  const Win32PathCalls<Char>& calls_;
};

}  // namespace tarn::fsutil
