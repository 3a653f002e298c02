/*
 * The path half of the Win32 adapter: pattern searches, full paths, attributes and opening by path
 * through the "W" calls, plus text conversion in the file code page. A failed search, attribute
 * read or open notes the path it was given before returning its failure value. Search and node
 * handles are Win32 HANDLEs cast to the port's handle types, which lets find_close and close
 * (nodes.cpp) take back what find_first and open_path give. One stateless instance serves every
 * caller through win32_file_system().
 */
#include "fsutil/win32/file_system.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <string_view>

#include "common/win32_code_page.h"
#include "fsutil/win32/adapter.h"
#include "fsutil/win32/failure_path.h"

namespace tarn::fsutil {
namespace {

// Equal sizes let take_entry copy whole arrays with no overrun and no cut.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
static_assert(sizeof(WIN32_FIND_DATAW::cFileName) == sizeof(FindEntry::name));
static_assert(sizeof(WIN32_FIND_DATAW::cAlternateFileName) == sizeof(FindEntry::short_name));

// UTF-16 strings cross to the platform as the wchar_t they are on Windows.
const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
wchar_t* wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }

void take_entry(const WIN32_FIND_DATAW& data, FindEntry& entry) {
  entry.attributes = data.dwFileAttributes;
  std::memcpy(entry.name, data.cFileName, sizeof entry.name);
  // The system may fill the whole array, so its last unit is forced to zero to keep the name
  // terminated.
  entry.name[kMaxPath - 1] = 0;
  std::memcpy(entry.short_name, data.cAlternateFileName, sizeof entry.short_name);
  entry.short_name[kMaxShortName - 1] = 0;
}

}  // namespace

FileSystem& win32_file_system() {
  static Win32FileSystem fs;
  return fs;
}

SearchHandle Win32FileSystem::find_first(const char16_t* pattern, FindEntry& first) {
  WIN32_FIND_DATAW data;
  const HANDLE search = FindFirstFileW(wide(pattern), &data);
  // The comma operator notes the failure first, then returns kNoSearch; the note leaves the last
  // error as it was.
  if (search == INVALID_HANDLE_VALUE) return note_failure_at_path(pattern), kNoSearch;
  take_entry(data, first);
  return reinterpret_cast<SearchHandle>(search);
}

bool Win32FileSystem::find_next(SearchHandle search, FindEntry& next) {
  WIN32_FIND_DATAW data;
  // No note here: the end of a search also returns false, with ERROR_NO_MORE_FILES left as the
  // last error.
  if (!FindNextFileW(reinterpret_cast<HANDLE>(search), &data)) return false;
  take_entry(data, next);
  return true;
}

void Win32FileSystem::find_close(SearchHandle search) {
  FindClose(reinterpret_cast<HANDLE>(search));
}

std::size_t Win32FileSystem::full_path(const char16_t* path, char16_t* buffer, std::size_t size) {
  // The result is the length without the NUL when the path fits, the size needed with the NUL when
  // it does not, and 0 on failure. For example, a 10-unit path with size 5 gives 11.
  return GetFullPathNameW(wide(path), static_cast<DWORD>(size), wide(buffer), nullptr);
}

std::uint32_t Win32FileSystem::attributes(const char16_t* path) {
  const DWORD found = GetFileAttributesW(wide(path));
  if (found == INVALID_FILE_ATTRIBUTES) note_failure_at_path(path);
  return found;
}

NodeHandle Win32FileSystem::open_path(const char16_t* path, std::uint32_t access) {
  // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS, which also asks for
  // backup intent; only a first directory (or a DelDir top's parent) is opened this way, and
  // everything below it through handles without that intent.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  // Without kOpenFollowingLinks, the open takes the reparse point itself rather than what it
  // points to.
  if ((access & kOpenFollowingLinks) == 0) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const HANDLE node = CreateFileW(wide(path), node_access_mask(access), kNodeShareAll, nullptr,
                                  OPEN_EXISTING, flags, nullptr);
  if (node == INVALID_HANDLE_VALUE) return note_failure_at_path(path), kNoNode;
  return reinterpret_cast<NodeHandle>(node);
}

bool Win32FileSystem::from_code_page(std::string_view text, std::u16string& out) {
  // Both directions use common::file_code_page(), so text converts in the code page the file calls
  // use.
  return common::from_code_page(common::file_code_page(), text, out);
}

bool Win32FileSystem::to_code_page(std::u16string_view text, std::string& out) {
  return common::to_code_page(common::file_code_page(), {wide(text.data()), text.size()}, out);
}

}  // namespace tarn::fsutil
