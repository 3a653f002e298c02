// The Windows side of the doctor's platform needs: listing a folder and the DLL search order.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/platform/platform.h"
#include "cli/platform/win32_text.h"
#include "path/path.h"

namespace tarn::cli {

std::string path_in(const std::string& folder, const std::string& name) {
  return path::in_folder(folder, name, path::System::kWindows);
}

std::optional<std::vector<std::string>> regular_files_in(const std::string& folder,
                                                         std::string& error) {
  // The listing is wide, so that no name is left out or comes back as a best-fit look-alike of
  // another.
  const std::optional<std::wstring> pattern = wide_of(path_in(folder, "*"));
  if (!pattern) {
    error = "the folder's name is not valid UTF-8";
    return std::nullopt;
  }
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW(pattern->c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    error = system_message(GetLastError());
    return std::nullopt;
  }
  std::vector<std::string> names;
  do {
    // A file that is a reparse point (a link, a cloud placeholder) is loaded through it; a
    // directory is no module whatever it points at.
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    names.push_back(utf8_replacing(entry.cFileName));
  } while (FindNextFileW(find, &entry));
  const DWORD code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) {
    error = system_message(code);
    return std::nullopt;
  }
  return names;
}

namespace {

// The full path of `folder` in UTF-16, without trailing separators, to compare folders as the
// file system compares names (path::same_ignoring_case: enough to leave the examined folder out
// of the search).
std::u16string folder_identity(const std::string& folder) {
  const std::optional<std::wstring> wide = wide_of(folder);
  if (!wide) return std::u16string(folder.begin(), folder.end());
  wchar_t full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameW(wide->c_str(), MAX_PATH + 1, full, nullptr);
  const std::wstring_view found =
      length > 0 && length <= MAX_PATH ? std::wstring_view(full, length) : std::wstring_view(*wide);
  std::u16string identity(found.begin(), found.end());
  while (identity.size() > 3 && path::ends_with_separator(identity)) identity.pop_back();
  return identity;
}

// A folder of the system, asked for in UTF-16 by `get` (GetSystemDirectoryW and its kin):
// nothing where the system has none.
template <class Get>
std::optional<std::wstring> system_folder(Get get) {
  wchar_t path[MAX_PATH + 1];
  const UINT length = get(path, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  return std::wstring(path, length);
}

std::vector<SearchFolder> all_dll_search_folders(int bitness) {
  std::vector<SearchFolder> folders;
  // The loader searches in UTF-16, so a folder is searched whatever the ANSI code page can name;
  // only a name that is no valid UTF-16 is left out, as the PATH's are.
  const auto add = [&](const std::optional<std::wstring>& folder) {
    if (!folder) return;
    if (std::optional<std::string> utf8 = utf8_of(*folder)) folders.push_back({*utf8, true});
  };
  const std::optional<std::wstring> wow64 =
      system_folder([](wchar_t* path, UINT size) { return GetSystemWow64DirectoryW(path, size); });
  const std::optional<std::wstring> windows =
      system_folder([](wchar_t* path, UINT size) { return GetWindowsDirectoryW(path, size); });
  const bool tool_is_64 = sizeof(void*) == 8;
  const bool app_is_64 = bitness == 0 ? tool_is_64 : bitness == 64;
  // The system folder of the application's bitness: SysWOW64 for a 32-bit one on 64-bit
  // Windows, System32 for a 64-bit one (seen as "Sysnative" from a 32-bit tool, which the
  // system would otherwise send to SysWOW64).
  const bool on_64_bit_windows = wow64.has_value();
  if (!app_is_64 && on_64_bit_windows) {
    add(wow64);
  } else if (app_is_64 && !tool_is_64) {
    if (on_64_bit_windows && windows) {
      const wchar_t last = windows->back();
      add(*windows + (last == L'\\' || last == L'/' ? L"" : L"\\") + L"Sysnative");
    }
  } else {
    add(system_folder([](wchar_t* path, UINT size) { return GetSystemDirectoryW(path, size); }));
  }
  add(windows);

  const DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  std::wstring search(length, L'\0');
  if (length == 0 || GetEnvironmentVariableW(L"PATH", search.data(), length) + 1 != length) {
    return folders;
  }
  search.resize(length - 1);
  std::size_t start = 0;
  while (start <= search.size()) {
    std::size_t end = search.find(L';', start);
    if (end == std::wstring::npos) end = search.size();
    std::wstring folder = search.substr(start, end - start);
    std::erase(folder, L'"');
    if (!folder.empty()) {
      if (std::optional<std::string> utf8 = utf8_of(folder)) folders.push_back({*utf8, false});
    }
    start = end + 1;
  }
  return folders;
}

}  // namespace

std::vector<SearchFolder> dll_search_folders(const std::string& own_folder, int bitness) {
  std::vector<SearchFolder> found = all_dll_search_folders(bitness);
  const std::u16string own = folder_identity(own_folder);
  std::erase_if(found, [&](const SearchFolder& folder) {
    return path::same_ignoring_case(folder_identity(folder.path), own);
  });
  return found;
}

}  // namespace tarn::cli
