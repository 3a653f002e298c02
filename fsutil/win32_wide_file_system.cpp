// The table of the "W" calls.
#include "fsutil/win32_wide_file_system.h"

#include <algorithm>

#include "fsutil/win32_path_adapter.h"

namespace tarn::fsutil {
namespace {

// The pointer casts between char16_t and wchar_t below rely on these sizes being equal; where they
// differ, the build stops here.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// UTF-16 strings cross to the platform as the wchar_t they are on Windows.
const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// Positional like the "A" table: the entries must follow Win32PathCalls' member order.
const Win32PathCalls<char16_t> kWideCalls = {
    [](const char16_t* pattern, WIN32_FIND_DATAW* data) {
      return FindFirstFileW(wide(pattern), data);
    },
    [](HANDLE search, WIN32_FIND_DATAW* data) { return FindNextFileW(search, data); },
    [](const char16_t* path, DWORD size, char16_t* buffer) {
      // Both the size and the result are counted in UTF-16 units, not bytes.
      return GetFullPathNameW(wide(path), size, reinterpret_cast<wchar_t*>(buffer), nullptr);
    },
    [](const char16_t* path) { return GetFileAttributesW(wide(path)); },
    [](const char16_t* path, DWORD attributes) {
      return SetFileAttributesW(wide(path), attributes);
    },
    [](const char16_t* path) { return CreateDirectoryW(wide(path), nullptr); },
    [](const char16_t* path) { return DeleteFileW(wide(path)); },
    [](const char16_t* path) { return RemoveDirectoryW(wide(path)); },
    [](const char16_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
      return CreateFileW(wide(path), access, share, nullptr, disposition, flags, nullptr);
    },
    [](std::u16string_view name, char16_t* buffer, std::size_t size) -> std::size_t {
      // The name is already UTF-16, so converting it is a copy; an empty name or one longer than
      // the buffer gives 0, as the "A" table does.
      if (name.empty() || name.size() > size) return 0;
      // No terminator is written; callers go by the returned length.
      std::copy(name.begin(), name.end(), buffer);
      return name.size();
    },
    // UTF-16 paths have no lead bytes: every code unit is tested whole.
    []() -> const text::LeadByteTable& {
      // A single table, built on first use and returned for every call.
      static const text::LeadByteTable single_byte;
      return single_byte;
    },
};

}  // namespace

WideFileSystem& win32_wide_file_system() {
  // Like the ANSI adapter, it is constructed once under the runtime's guard and keeps a reference
  // to kWideCalls, which outlives it.
  static Win32PathAdapter<char16_t> fs(kWideCalls);
  return fs;
}

}  // namespace tarn::fsutil
