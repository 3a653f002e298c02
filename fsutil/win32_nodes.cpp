#include "fsutil/win32_nodes.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>

#include "fsutil/win32_failure_path.h"
#include "fsutil/win32_ntdll.h"

namespace tarn::fsutil {
namespace {

static_assert(kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);

HANDLE to_handle(std::uintptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The information classes used here, with their documented values (not every header version
// names them all).
constexpr auto kFileBasicInformation = static_cast<FILE_INFORMATION_CLASS>(4);
constexpr auto kFileInternalInformation = static_cast<FILE_INFORMATION_CLASS>(6);
constexpr auto kFileNameInformation = static_cast<FILE_INFORMATION_CLASS>(9);
constexpr auto kFileIdBothDirectoryInformation = static_cast<FILE_INFORMATION_CLASS>(37);
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;
constexpr NTSTATUS kStatusBufferOverflow = static_cast<NTSTATUS>(0x80000005);

bool succeeded(NTSTATUS status) {
  if (status >= 0) return true;
  const NtFunctions& nt = nt_functions();
  SetLastError(nt.status_to_dos_error ? nt.status_to_dos_error(status) : ERROR_GEN_FAILURE);
  return false;
}

template <class Information>
bool query_information(HANDLE file, Information& information, FILE_INFORMATION_CLASS kind) {
  const NtFunctions& nt = nt_functions();
  if (!nt.complete()) return SetLastError(ERROR_NOT_SUPPORTED), false;
  IO_STATUS_BLOCK io{};
  return succeeded(nt.query_information_file(file, &io, &information, sizeof information, kind));
}

// A listing through a directory handle: FILE_ID_BOTH_DIR_INFO records fetched a buffer at a
// time, handed out one by one. The buffer is 8-byte aligned, as the records require.
struct Listing {
  explicit Listing(HANDLE listed) : directory(listed) {}
  HANDLE directory;
  ULONG offset = 0;  // of the next record in the buffer
  bool last_in_buffer = true;
  alignas(8) unsigned char buffer[64 * 1024];
  // Where links are followed: the path of the listed directory, taken on first need, and room
  // for the path of an entry.
  std::unique_ptr<ULONG[]> names;
  std::wstring_view directory_name;
};

// The longest path an open file can have, in bytes, with FILE_NAME_INFORMATION's length field.
constexpr std::size_t kNameRoom = sizeof(ULONG) + 32768 * sizeof(WCHAR);

// The path of an open file on its volume, into `room` (kNameRoom bytes, ULONG-aligned).
bool name_of(HANDLE file, ULONG* room, std::wstring_view& name) {
  const NtFunctions& nt = nt_functions();
  IO_STATUS_BLOCK io{};
  if (!succeeded(nt.query_information_file(file, &io, room, kNameRoom, kFileNameInformation))) {
    return false;
  }
  const auto* information = reinterpret_cast<const FILE_NAME_INFORMATION*>(room);
  name = {information->FileName, information->FileNameLength / sizeof(WCHAR)};
  return true;
}

// Fetches the next buffer of records; false at the end of the listing or on any error.
bool fetch(Listing& listing, bool restart) {
  const NtFunctions& nt = nt_functions();
  if (!nt.complete()) return SetLastError(ERROR_NOT_SUPPORTED), false;
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = nt.query_directory_file(
      listing.directory, nullptr, nullptr, nullptr, &io, listing.buffer, sizeof listing.buffer,
      kFileIdBothDirectoryInformation, FALSE, nullptr, restart ? TRUE : FALSE);
  if (!succeeded(status) || io.Information == 0) return false;
  listing.offset = 0;
  listing.last_in_buffer = false;
  return true;
}

bool take_record(Listing& listing, DirectoryEntry& entry) {
  if (listing.last_in_buffer && !fetch(listing, false)) return false;
  const auto* record =
      reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(listing.buffer + listing.offset);
  entry.attributes = record->FileAttributes;
  entry.file_id = static_cast<std::uint64_t>(record->FileId.QuadPart);
  entry.name_length = std::min<std::size_t>(record->FileNameLength / sizeof(WCHAR), kMaxNameUnits);
  std::memcpy(entry.name, record->FileName, entry.name_length * sizeof(char16_t));
  if (record->NextEntryOffset == 0) {
    listing.last_in_buffer = true;
  } else {
    listing.offset += record->NextEntryOffset;
  }
  return true;
}

// The richest deletion request the system has not refused as unknown: FileDispositionInfoEx
// with POSIX semantics and ignoring read-only (Windows 10 1809 on), the same without ignoring
// read-only (1607 on), then the classic FileDispositionInfo (before, and Wine 8). Lowered once
// for the process when the system says it does not know a request.
constexpr DWORD kDispositionRequests[] = {
    kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadOnly,
    kDispositionDelete | kDispositionPosixSemantics};
std::atomic<int> disposition_request{0};

}  // namespace

NodeFileSystem& win32_nodes() {
  static Win32NodeFileSystem nodes;
  return nodes;
}

std::uint32_t Win32NodeFileSystem::last_error() { return GetLastError(); }
void Win32NodeFileSystem::set_last_error(std::uint32_t code) { SetLastError(code); }

NodeHandle Win32NodeFileSystem::open_at(NodeHandle parent, std::u16string_view name,
                                        std::uint32_t access) {
  const NtFunctions& nt = nt_functions();
  if (!nt.complete()) return SetLastError(ERROR_NOT_SUPPORTED), kNoNode;
  UNICODE_STRING object_name;
  object_name.Buffer = const_cast<PWSTR>(reinterpret_cast<PCWSTR>(name.data()));
  object_name.Length = static_cast<USHORT>(name.size() * sizeof(WCHAR));
  object_name.MaximumLength = object_name.Length;
  // The name is taken exactly as the listing gave it, relative to the parent's handle.
  OBJECT_ATTRIBUTES object{};
  object.Length = sizeof object;
  object.RootDirectory = to_handle(parent);
  object.ObjectName = &object_name;
  IO_STATUS_BLOCK io{};
  HANDLE node = nullptr;
  const NTSTATUS status = nt.open_file(
      &node, node_access_mask(access), &object, &io, kNodeShareAll,
      FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT);
  if (succeeded(status)) return reinterpret_cast<NodeHandle>(node);
  note_failure_in(to_handle(parent), name);
  return kNoNode;
}

void Win32NodeFileSystem::close(NodeHandle node) noexcept { CloseHandle(to_handle(node)); }

bool Win32NodeFileSystem::query(NodeHandle node, NodeInfo& info) {
  FILE_BASIC_INFORMATION basic{};
  FILE_INTERNAL_INFORMATION internal{};
  if (!query_information(to_handle(node), basic, kFileBasicInformation) ||
      !query_information(to_handle(node), internal, kFileInternalInformation)) {
    return false;
  }
  info.attributes = basic.FileAttributes;
  info.file_id = static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
  return true;
}

bool Win32NodeFileSystem::is_volume_root(NodeHandle node) {
  // The name of an open file without its volume: a lone backslash for the root directory,
  // whether the volume was reached as a drive, by its GUID, or through its device.
  struct {
    FILE_NAME_INFORMATION information;
    WCHAR more[2];
  } name{};
  const NtFunctions& nt = nt_functions();
  if (!nt.complete()) return true;
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      nt.query_information_file(to_handle(node), &io, &name, sizeof name, kFileNameInformation);
  // A longer name does not fit, which is all this needs to know.
  if (status == kStatusBufferOverflow) return false;
  if (status < 0) return true;
  return name.information.FileNameLength == sizeof(WCHAR) && name.information.FileName[0] == L'\\';
}

SearchHandle Win32NodeFileSystem::list_first(NodeHandle directory, DirectoryEntry& first) {
  auto listing = std::unique_ptr<Listing>(new (std::nothrow) Listing(to_handle(directory)));
  if (!listing) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), kNoSearch;
  if (!fetch(*listing, true) || !take_record(*listing, first)) {
    note_failure_of(to_handle(directory));
    return kNoSearch;
  }
  return reinterpret_cast<SearchHandle>(listing.release());
}

bool Win32NodeFileSystem::list_next(SearchHandle listing, DirectoryEntry& next) {
  return take_record(*reinterpret_cast<Listing*>(listing), next);
}

void Win32NodeFileSystem::list_close(SearchHandle listing) noexcept {
  delete reinterpret_cast<Listing*>(listing);
}

bool Win32NodeFileSystem::holds_listed_entry(SearchHandle listed, NodeHandle node,
                                             const DirectoryEntry& entry) {
  if (!nt_functions().follows_links) return true;
  // Wine opens a link as its target, and its path is then the target's: the entry's own path
  // is the directory's path and the entry's name.
  Listing& listing = *reinterpret_cast<Listing*>(listed);
  constexpr std::size_t kRoomUnits = kNameRoom / sizeof(ULONG) + 1;
  if (!listing.names) {
    listing.names.reset(new (std::nothrow) ULONG[2 * kRoomUnits]);
    if (!listing.names) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), false;
    if (!name_of(listing.directory, listing.names.get(), listing.directory_name)) {
      listing.names.reset();
      return false;
    }
  }
  std::wstring_view name;
  if (!name_of(to_handle(node), listing.names.get() + kRoomUnits, name)) return false;
  std::wstring_view directory = listing.directory_name;
  if (!directory.empty() && directory.back() == L'\\') directory.remove_suffix(1);
  const std::wstring_view listed_name(reinterpret_cast<const wchar_t*>(entry.name),
                                      entry.name_length);
  return name.size() == directory.size() + 1 + listed_name.size() &&
         name.substr(0, directory.size()) == directory && name[directory.size()] == L'\\' &&
         name.substr(directory.size() + 1) == listed_name;
}

bool Win32NodeFileSystem::set_attributes_of(NodeHandle node, std::uint32_t attributes) {
  // Zero times leave the times as they are; an attribute value of zero would too, so "none"
  // is said as FILE_ATTRIBUTE_NORMAL, as SetFileAttributesA does.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return SetFileInformationByHandle(to_handle(node), FileBasicInfo, &basic, sizeof basic) != 0 ||
         failed_at(to_handle(node));
}

bool Win32NodeFileSystem::delete_node(NodeHandle node) {
  // POSIX semantics take the name away at once, even while another process still holds the
  // file open with delete sharing, so that its directory can go right after.
  for (int request = disposition_request.load(std::memory_order_relaxed);
       request < static_cast<int>(std::size(kDispositionRequests)); ++request) {
    DWORD flags = kDispositionRequests[request];
    if (SetFileInformationByHandle(to_handle(node), kFileDispositionInfoEx, &flags, sizeof flags)) {
      return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_PARAMETER) {
      disposition_request.store(request + 1, std::memory_order_relaxed);
    } else if (error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
      return failed_at(to_handle(node));  // a real refusal: in use, not empty, access denied
    } else {
      break;  // the volume has no POSIX semantics (FAT): the classic request, this time
    }
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(to_handle(node), FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0 ||
         failed_at(to_handle(node));
}

}  // namespace tarn::fsutil
