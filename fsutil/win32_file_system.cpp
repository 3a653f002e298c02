#include "fsutil/win32_file_system.h"

#include <windows.h>

#include <cstring>

namespace tarn::fsutil {
namespace {

static_assert(sizeof(WIN32_FIND_DATAA::cFileName) == sizeof(FindEntry::name));
static_assert(kInvalidAttributes == INVALID_FILE_ATTRIBUTES);
static_assert(kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(sizeof(WIN32_FIND_DATAW::cFileName) == sizeof(WideFindEntry::name));
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// UTF-16 strings cross to the platform as the wchar_t they are on Windows.
const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

HANDLE to_handle(SearchHandle search) { return reinterpret_cast<HANDLE>(search); }

void take_entry(const WIN32_FIND_DATAA& data, FindEntry& entry) {
  entry.attributes = data.dwFileAttributes;
  std::memcpy(entry.name, data.cFileName, sizeof entry.name);
  entry.name[sizeof entry.name - 1] = '\0';
}

void take_entry(const WIN32_FIND_DATAW& data, WideFindEntry& entry) {
  entry.attributes = data.dwFileAttributes;
  std::memcpy(entry.name, data.cFileName, sizeof entry.name);
  entry.name[kMaxPath - 1] = u'\0';
}

}  // namespace

FileSystem& win32_file_system() {
  static Win32FileSystem fs;
  return fs;
}

WideFileSystem& win32_wide_file_system() {
  static Win32WideFileSystem fs;
  return fs;
}

const text::LeadByteTable& Win32FileSystem::lead_bytes() const { return text::ansi_lead_bytes(); }

SearchHandle Win32FileSystem::find_first(const char* pattern, FindEntry& first) {
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA(pattern, &data);
  if (search == INVALID_HANDLE_VALUE) return kNoSearch;
  take_entry(data, first);
  return reinterpret_cast<SearchHandle>(search);
}

bool Win32FileSystem::find_next(SearchHandle search, FindEntry& next) {
  WIN32_FIND_DATAA data;
  if (!FindNextFileA(to_handle(search), &data)) return false;
  take_entry(data, next);
  return true;
}

void Win32FileSystem::find_close(SearchHandle search) { FindClose(to_handle(search)); }

std::size_t Win32FileSystem::full_path(const char* path, char* buffer, std::size_t size) {
  return GetFullPathNameA(path, static_cast<DWORD>(size), buffer, nullptr);
}

std::uint32_t Win32FileSystem::last_error() { return GetLastError(); }
void Win32FileSystem::set_last_error(std::uint32_t code) { SetLastError(code); }

std::uint32_t Win32FileSystem::attributes(const char* path) { return GetFileAttributesA(path); }

bool Win32FileSystem::set_attributes(const char* path, std::uint32_t attributes) {
  return SetFileAttributesA(path, attributes) != 0;
}

bool Win32FileSystem::create_directory(const char* path) {
  return CreateDirectoryA(path, nullptr) != 0;
}

bool Win32FileSystem::delete_file(const char* path) { return DeleteFileA(path) != 0; }

bool Win32FileSystem::remove_directory(const char* path) { return RemoveDirectoryA(path) != 0; }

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

}  // namespace tarn::fsutil
