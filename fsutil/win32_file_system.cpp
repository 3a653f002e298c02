// The table of the "A" calls.
#include "fsutil/win32_file_system.h"

#include "fsutil/win32_path_adapter.h"

namespace tarn::fsutil {
namespace {

// Aggregate initialisation puts each lambda into the member at the same position in
// Win32PathCalls, so this list must follow that struct's member order exactly.
const Win32PathCalls<char> kAnsiCalls = {
    [](const char* pattern, WIN32_FIND_DATAA* data) { return FindFirstFileA(pattern, data); },
    [](HANDLE search, WIN32_FIND_DATAA* data) { return FindNextFileA(search, data); },
    [](const char* path, DWORD size, char* buffer) {
      // No pointer to the file part is asked for; the result is the length written, or the size
      // needed when `size` is too small.
      return GetFullPathNameA(path, size, buffer, nullptr);
    },
    [](const char* path) { return GetFileAttributesA(path); },
    [](const char* path, DWORD attributes) { return SetFileAttributesA(path, attributes); },
    [](const char* path) { return CreateDirectoryA(path, nullptr); },
    [](const char* path) { return DeleteFileA(path); },
    [](const char* path) { return RemoveDirectoryA(path); },
    [](const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
      // No security attributes and no template file, so the handle is not inheritable.
      return CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
    },
    // In the code page that the "A" file calls use for names: the ANSI one, or the OEM one
    // after SetFileApisToOEM.
    [](std::string_view name, char16_t* buffer, std::size_t size) -> std::size_t {
      // An empty name and one with more bytes than the buffer has units both give 0 without
      // converting; for example, 300 bytes into 260 units.
      if (name.empty() || name.size() > size) return 0;
      const int length = MultiByteToWideChar(
          AreFileApisANSI() ? CP_ACP : CP_OEMCP, 0, name.data(), static_cast<int>(name.size()),
          reinterpret_cast<wchar_t*>(buffer), static_cast<int>(size));
      // A failed conversion, including one that overruns the buffer, comes back as 0, the same
      // answer as the refusals above.
      return length > 0 ? static_cast<std::size_t>(length) : 0;
    },
    []() -> const text::LeadByteTable& { return text::ansi_lead_bytes(); },
};

}  // namespace

FileSystem& win32_file_system() {
  // Built on the first call, with the runtime guarding that one construction; it keeps a reference
  // to kAnsiCalls, which lives for the whole program.
  static Win32PathAdapter<char> fs(kAnsiCalls);
  return fs;
}

}  // namespace tarn::fsutil
