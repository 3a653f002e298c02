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

// A name relative to an open directory, as the ntdll open and create calls take it.
class RelativeName {
 public:
  RelativeName(NodeHandle parent, std::u16string_view name) {
    name_.Buffer = const_cast<PWSTR>(reinterpret_cast<PCWSTR>(name.data()));
    name_.Length = static_cast<USHORT>(name.size() * sizeof(WCHAR));
    name_.MaximumLength = name_.Length;
    object_.Length = sizeof object_;
    object_.RootDirectory = to_handle(parent);
    object_.ObjectName = &name_;
  }
  RelativeName(const RelativeName&) = delete;
  RelativeName& operator=(const RelativeName&) = delete;
  OBJECT_ATTRIBUTES* attributes() { return &object_; }

 private:
  UNICODE_STRING name_{};
  OBJECT_ATTRIBUTES object_{};
};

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

// The records of a directory listing, as the system lays them out: FILE_ID_EXTD_BOTH_DIR_INFO
// (information class 63, Windows 8 on) with the 128-bit file ID, and FILE_ID_BOTH_DIR_INFO
// (class 37) with the 64-bit one. Declared here, as not every header has the first.
struct ExtendedRecord {
  ULONG NextEntryOffset;
  ULONG FileIndex;
  LARGE_INTEGER CreationTime, LastAccessTime, LastWriteTime, ChangeTime, EndOfFile, AllocationSize;
  ULONG FileAttributes;
  ULONG FileNameLength;
  ULONG EaSize;
  ULONG ReparsePointTag;
  BYTE FileId[16];
  CCHAR ShortNameLength;
  WCHAR ShortName[12];
  WCHAR FileName[1];
};
constexpr auto kFileIdExtdBothDirectoryInformation = static_cast<FILE_INFORMATION_CLASS>(63);

// The richest listing the system has not refused as unknown, lowered once for the process.
std::atomic<bool> listing_has_wide_ids{true};

bool refused_as_unknown(NTSTATUS status) {
  return status == static_cast<NTSTATUS>(0xC0000003)      // STATUS_INVALID_INFO_CLASS
         || status == static_cast<NTSTATUS>(0xC00000BB)   // STATUS_NOT_SUPPORTED
         || status == static_cast<NTSTATUS>(0xC000000D);  // STATUS_INVALID_PARAMETER
}

// The identity of a 128-bit ID's bytes.
FileId wide_id(const BYTE (&bytes)[16]) {
  FileId id;
  std::memcpy(&id.low, bytes, 8);
  std::memcpy(&id.high, bytes + 8, 8);
  return id;
}

// Takes the record at `record` into `entry`; gives the offset of the next one (0 for none).
ULONG take_record(const unsigned char* record, bool wide_ids, DirectoryEntry& entry) {
  const WCHAR* name;
  ULONG name_bytes, next;
  if (wide_ids) {
    const auto* extended = reinterpret_cast<const ExtendedRecord*>(record);
    entry.attributes = extended->FileAttributes;
    entry.id = wide_id(extended->FileId);
    name = extended->FileName, name_bytes = extended->FileNameLength;
    next = extended->NextEntryOffset;
  } else {
    const auto* both = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
    entry.attributes = both->FileAttributes;
    entry.id = FileId{static_cast<std::uint64_t>(both->FileId.QuadPart), 0};
    name = both->FileName, name_bytes = both->FileNameLength;
    next = both->NextEntryOffset;
  }
  entry.name_length = std::min<std::size_t>(name_bytes / sizeof(WCHAR), kMaxNameUnits);
  std::memcpy(entry.name, name, entry.name_length * sizeof(char16_t));
  return next;
}

// Asks for records of the directory into `buffer`; false at the end of the listing or on any
// error. Learns, once for the process, whether the system lists 128-bit IDs.
bool query_records(HANDLE directory, void* buffer, ULONG size, bool single, bool restart,
                   bool& wide_ids) {
  const NtFunctions& nt = nt_functions();
  if (!nt.complete()) return SetLastError(ERROR_NOT_SUPPORTED), false;
  while (true) {
    wide_ids = listing_has_wide_ids.load(std::memory_order_relaxed);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = nt.query_directory_file(
        directory, nullptr, nullptr, nullptr, &io, buffer, size,
        wide_ids ? kFileIdExtdBothDirectoryInformation : kFileIdBothDirectoryInformation,
        single ? TRUE : FALSE, nullptr, restart ? TRUE : FALSE);
    if (wide_ids && refused_as_unknown(status)) {
      listing_has_wide_ids.store(false, std::memory_order_relaxed);
      continue;
    }
    return succeeded(status) && io.Information != 0;
  }
}

// A listing through a directory handle. One read through at once fetches 64 KiB of records at a
// time and hands them out one by one. One held open while the walk works below the directory
// keeps no records: each entry is fetched alone when it is asked for, and the directory's
// handle keeps the place. The buffer is 8-byte aligned, as the records require.
struct Listing {
  Listing(HANDLE listed, ListingUse use) : directory(listed), whole(use == ListingUse::kWhole) {}
  HANDLE directory;
  bool whole;
  bool wide_ids = false;
  bool started = false;
  ULONG offset = 0;  // of the next record in the buffer
  bool last_in_buffer = true;
  std::unique_ptr<std::uint64_t[]> buffer;  // whole listings only
};
constexpr ULONG kWholeBufferBytes = 64 * 1024;

bool next_entry(Listing& listing, DirectoryEntry& entry) {
  const bool restart = !listing.started;
  listing.started = true;
  if (!listing.whole) {
    // One record: its fixed part and the longest name.
    std::uint64_t one[(sizeof(ExtendedRecord) + kMaxNameUnits * sizeof(WCHAR)) / 8 + 1];
    if (!query_records(listing.directory, one, sizeof one, true, restart, listing.wide_ids)) {
      return false;
    }
    take_record(reinterpret_cast<const unsigned char*>(one), listing.wide_ids, entry);
    return true;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(listing.buffer.get());
  if (listing.last_in_buffer) {
    if (!query_records(listing.directory, listing.buffer.get(), kWholeBufferBytes, false, restart,
                       listing.wide_ids)) {
      return false;
    }
    listing.offset = 0;
    listing.last_in_buffer = false;
  }
  const ULONG next = take_record(bytes + listing.offset, listing.wide_ids, entry);
  if (next == 0) {
    listing.last_in_buffer = true;
  } else {
    listing.offset += next;
  }
  return true;
}

// The longest path an open file can have, in bytes, with FILE_NAME_INFORMATION's length field.
constexpr std::size_t kNameRoom = sizeof(ULONG) + 32768 * sizeof(WCHAR);
constexpr std::size_t kNameRoomUnits = kNameRoom / sizeof(ULONG) + 1;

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

// FILE_STANDARD_INFORMATION (class 5) and FILE_ID_INFO (class 59), declared here as not every
// header has them.
struct StandardInformation {
  LARGE_INTEGER AllocationSize;
  LARGE_INTEGER EndOfFile;
  ULONG NumberOfLinks;
  BOOLEAN DeletePending;
  BOOLEAN Directory;
};
struct IdInformation {
  ULONGLONG VolumeSerialNumber;
  BYTE FileId[16];
};
constexpr auto kFileStandardInformation = static_cast<FILE_INFORMATION_CLASS>(5);
constexpr auto kFileIdInformation = static_cast<FILE_INFORMATION_CLASS>(59);
std::atomic<bool> has_id_information{true};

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
  // The name is taken exactly as the listing gave it, relative to the parent's handle. No backup
  // intent: a caller whose backup privilege happens to be enabled gets no more than the ACLs
  // allow.
  RelativeName object(parent, name);
  IO_STATUS_BLOCK io{};
  HANDLE node = nullptr;
  const NTSTATUS status =
      nt.open_file(&node, node_access_mask(access), object.attributes(), &io, kNodeShareAll,
                   FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT);
  if (succeeded(status)) return reinterpret_cast<NodeHandle>(node);
  note_failure_in(to_handle(parent), name);
  return kNoNode;
}

void Win32NodeFileSystem::close(NodeHandle node) noexcept { CloseHandle(to_handle(node)); }

bool Win32NodeFileSystem::query(NodeHandle node, NodeInfo& info) {
  const HANDLE file = to_handle(node);
  FILE_BASIC_INFORMATION basic{};
  StandardInformation standard{};
  if (!query_information(file, basic, kFileBasicInformation) ||
      !query_information(file, standard, kFileStandardInformation)) {
    return false;
  }
  info.attributes = basic.FileAttributes;
  info.links = standard.NumberOfLinks;
  // The 128-bit ID with its volume (Windows 8 on), else the 64-bit index.
  if (has_id_information.load(std::memory_order_relaxed)) {
    IdInformation id{};
    const NtFunctions& nt = nt_functions();
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        nt.query_information_file(file, &io, &id, sizeof id, kFileIdInformation);
    if (status >= 0) {
      info.id = wide_id(id.FileId);
      info.volume = id.VolumeSerialNumber;
      return true;
    }
    if (!refused_as_unknown(status)) return succeeded(status);
    has_id_information.store(false, std::memory_order_relaxed);
  }
  FILE_INTERNAL_INFORMATION internal{};
  if (!query_information(file, internal, kFileInternalInformation)) return false;
  info.id = FileId{static_cast<std::uint64_t>(internal.IndexNumber.QuadPart), 0};
  info.volume = 0;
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

SearchHandle Win32NodeFileSystem::list_first(NodeHandle directory, DirectoryEntry& first,
                                             ListingUse use) {
  auto listing = std::unique_ptr<Listing>(new (std::nothrow) Listing(to_handle(directory), use));
  if (!listing) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), kNoSearch;
  if (listing->whole) {
    listing->buffer.reset(new (std::nothrow) std::uint64_t[kWholeBufferBytes / 8]);
    if (!listing->buffer) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), kNoSearch;
  }
  if (!next_entry(*listing, first)) {
    note_failure_of(to_handle(directory));
    return kNoSearch;
  }
  return reinterpret_cast<SearchHandle>(listing.release());
}

bool Win32NodeFileSystem::list_next(SearchHandle listing, DirectoryEntry& next) {
  return next_entry(*reinterpret_cast<Listing*>(listing), next);
}

void Win32NodeFileSystem::list_close(SearchHandle listing) noexcept {
  delete reinterpret_cast<Listing*>(listing);
}

bool Win32NodeFileSystem::holds_entry(NodeHandle parent, NodeHandle node, std::u16string_view name,
                                      bool identity_known) {
  if (identity_known && !nt_functions().follows_links) return true;
  // Wine opens a link as its target, and its path is then the target's; without identities
  // nothing else tells. The entry's own path is the directory's path and the entry's name. The
  // rooms for the two paths are taken for this call only, so that no level held open keeps
  // them.
  const std::unique_ptr<ULONG[]> rooms(new (std::nothrow) ULONG[2 * kNameRoomUnits]);
  if (!rooms) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), false;
  std::wstring_view directory, path;
  if (!name_of(to_handle(parent), rooms.get(), directory) ||
      !name_of(to_handle(node), rooms.get() + kNameRoomUnits, path)) {
    return false;
  }
  if (!directory.empty() && directory.back() == L'\\') directory.remove_suffix(1);
  const std::wstring_view own(reinterpret_cast<const wchar_t*>(name.data()), name.size());
  return path.size() == directory.size() + 1 + own.size() &&
         path.substr(0, directory.size()) == directory && path[directory.size()] == L'\\' &&
         path.substr(directory.size() + 1) == own;
}

NodeHandle Win32NodeFileSystem::create_directory_at(NodeHandle parent, std::u16string_view name) {
  const NtFunctions& nt = nt_functions();
  if (!nt.complete()) return SetLastError(ERROR_NOT_SUPPORTED), kNoNode;
  RelativeName object(parent, name);
  IO_STATUS_BLOCK io{};
  HANDLE node = nullptr;
  constexpr ULONG kCreate = 2;  // FILE_CREATE: only where nothing of that name is
  const NTSTATUS status = nt.create_file(
      &node, node_access_mask(kAccessList | kAccessCreateSubdirectory), object.attributes(), &io,
      nullptr, FILE_ATTRIBUTE_NORMAL, kNodeShareAll, kCreate,
      FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (succeeded(status)) return reinterpret_cast<NodeHandle>(node);
  note_failure_in(to_handle(parent), name);
  return kNoNode;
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
