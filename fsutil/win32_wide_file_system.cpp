#include "fsutil/win32_wide_file_system.h"

#include <windows.h>

#include <cstring>

#include "fsutil/win32_file_system.h"

namespace tarn::fsutil {
namespace {

static_assert(sizeof(WIN32_FIND_DATAW::cFileName) == sizeof(WideFindEntry::name));
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// UTF-16 strings cross to the platform as the wchar_t they are on Windows.
const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

HANDLE to_handle(SearchHandle search) { return reinterpret_cast<HANDLE>(search); }

void take_entry(const WIN32_FIND_DATAW& data, WideFindEntry& entry) {
  entry.attributes = data.dwFileAttributes;
  std::memcpy(entry.name, data.cFileName, sizeof entry.name);
  entry.name[kMaxPath - 1] = u'\0';
}

// The handle operations, which take no path, are the ANSI adapter's.
FileSystem& nodes() { return win32_file_system(); }

}  // namespace

WideFileSystem& win32_wide_file_system() {
  static Win32WideFileSystem fs;
  return fs;
}

const text::LeadByteTable& Win32WideFileSystem::lead_bytes() const {
  static const text::LeadByteTable single_byte;
  return single_byte;
}

SearchHandle Win32WideFileSystem::find_first(const char16_t* pattern, WideFindEntry& first) {
  WIN32_FIND_DATAW data;
  const HANDLE search = FindFirstFileW(wide(pattern), &data);
  if (search == INVALID_HANDLE_VALUE) return kNoSearch;
  take_entry(data, first);
  return reinterpret_cast<SearchHandle>(search);
}

bool Win32WideFileSystem::find_next(SearchHandle search, WideFindEntry& next) {
  WIN32_FIND_DATAW data;
  if (!FindNextFileW(to_handle(search), &data)) return false;
  take_entry(data, next);
  return true;
}

void Win32WideFileSystem::find_close(SearchHandle search) { FindClose(to_handle(search)); }

std::size_t Win32WideFileSystem::full_path(const char16_t* path, char16_t* buffer,
                                           std::size_t size) {
  return GetFullPathNameW(wide(path), static_cast<DWORD>(size), reinterpret_cast<wchar_t*>(buffer),
                          nullptr);
}

std::uint32_t Win32WideFileSystem::last_error() { return GetLastError(); }
void Win32WideFileSystem::set_last_error(std::uint32_t code) { SetLastError(code); }

std::uint32_t Win32WideFileSystem::attributes(const char16_t* path) {
  return GetFileAttributesW(wide(path));
}

bool Win32WideFileSystem::set_attributes(const char16_t* path, std::uint32_t attributes) {
  return SetFileAttributesW(wide(path), attributes) != 0;
}

bool Win32WideFileSystem::create_directory(const char16_t* path) {
  return CreateDirectoryW(wide(path), nullptr) != 0;
}

bool Win32WideFileSystem::delete_file(const char16_t* path) { return DeleteFileW(wide(path)) != 0; }

bool Win32WideFileSystem::remove_directory(const char16_t* path) {
  return RemoveDirectoryW(wide(path)) != 0;
}

NodeHandle Win32WideFileSystem::open_path(const char16_t* full_path, std::uint32_t access) {
  // The same open as the ANSI adapter's, by a UTF-16 name.
  ACCESS_MASK mask = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
  if (access & kAccessDelete) mask |= DELETE;
  if (access & kAccessList) mask |= FILE_LIST_DIRECTORY;
  const HANDLE node = CreateFileW(
      wide(full_path), mask, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return node == INVALID_HANDLE_VALUE ? kNoNode : reinterpret_cast<NodeHandle>(node);
}

NodeHandle Win32WideFileSystem::open_at(NodeHandle parent, std::u16string_view name,
                                        std::uint32_t access) {
  return nodes().open_at(parent, name, access);
}
void Win32WideFileSystem::close(NodeHandle node) noexcept { nodes().close(node); }
bool Win32WideFileSystem::query(NodeHandle node, NodeInfo& info) {
  return nodes().query(node, info);
}
bool Win32WideFileSystem::is_volume_root(NodeHandle node) { return nodes().is_volume_root(node); }
SearchHandle Win32WideFileSystem::list_first(NodeHandle directory, DirectoryEntry& first) {
  return nodes().list_first(directory, first);
}
bool Win32WideFileSystem::list_next(SearchHandle listing, DirectoryEntry& next) {
  return nodes().list_next(listing, next);
}
void Win32WideFileSystem::list_close(SearchHandle listing) noexcept { nodes().list_close(listing); }
bool Win32WideFileSystem::holds_listed_entry(SearchHandle listing, NodeHandle node,
                                             const DirectoryEntry& entry) {
  return nodes().holds_listed_entry(listing, node, entry);
}
bool Win32WideFileSystem::set_attributes_of(NodeHandle node, std::uint32_t attributes) {
  return nodes().set_attributes_of(node, attributes);
}
bool Win32WideFileSystem::delete_node(NodeHandle node) { return nodes().delete_node(node); }

}  // namespace tarn::fsutil
