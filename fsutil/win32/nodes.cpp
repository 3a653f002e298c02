#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "fsutil/sized_answer.h"
#include "fsutil/win32/adapter.h"
#include "fsutil/win32/failure_path.h"
#include "fsutil/win32/ntdll.h"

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

// Takes the record at `record`, with `room` bytes of the buffer from there on, into `entry`;
// gives the offset of the next one (0 for none). A name is taken one unit longer than any volume
// should give, so that a longer one is refused as too long, never cut to another entry's name;
// nothing is read past the room, whatever lengths the record states.
ULONG take_record(const unsigned char* record, std::size_t room, bool wide_ids,
                  DirectoryEntry& entry) {
  const WCHAR* name;
  const WCHAR* short_name;
  std::size_t name_bytes, short_bytes;
  ULONG next;
  if (wide_ids) {
    const auto* extended = reinterpret_cast<const ExtendedRecord*>(record);
    entry.attributes = extended->FileAttributes;
    entry.id = wide_id(extended->FileId);
    name = extended->FileName, name_bytes = extended->FileNameLength;
    short_name = extended->ShortName;
    short_bytes = static_cast<unsigned char>(extended->ShortNameLength);
    next = extended->NextEntryOffset;
  } else {
    const auto* both = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
    entry.attributes = both->FileAttributes;
    entry.id = FileId{static_cast<std::uint64_t>(both->FileId.QuadPart), 0};
    name = both->FileName, name_bytes = both->FileNameLength;
    short_name = both->ShortName;
    short_bytes = static_cast<unsigned char>(both->ShortNameLength);
    next = both->NextEntryOffset;
  }
  const std::size_t name_offset = reinterpret_cast<const unsigned char*>(name) - record;
  const std::size_t name_room = room > name_offset ? (room - name_offset) / sizeof(WCHAR) : 0;
  entry.name_length = std::min({name_bytes / sizeof(WCHAR), kMaxNameUnits + 1, name_room});
  std::memcpy(entry.name, name, entry.name_length * sizeof(char16_t));
  entry.short_name_length = std::min<std::size_t>(short_bytes / sizeof(WCHAR), kMaxShortNameUnits);
  std::memcpy(entry.short_name, short_name, entry.short_name_length * sizeof(char16_t));
  return next;
}

// Asks for records of the directory into `buffer`; false at the end of the listing or on any
// error. A listing asks for 128-bit IDs until the system refuses them as unknown, and then, for
// the rest of that listing only, for the 64-bit ones: one volume's refusal lowers nothing else.
bool query_records(HANDLE directory, void* buffer, ULONG size, bool single, bool restart,
                   bool& wide_ids) {
  const NtFunctions& nt = nt_functions();
  if (!nt.complete()) return SetLastError(ERROR_NOT_SUPPORTED), false;
  while (true) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = nt.query_directory_file(
        directory, nullptr, nullptr, nullptr, &io, buffer, size,
        wide_ids ? kFileIdExtdBothDirectoryInformation : kFileIdBothDirectoryInformation,
        single ? TRUE : FALSE, nullptr, restart ? TRUE : FALSE);
    if (wide_ids && refused_as_unknown(status)) {
      wide_ids = false;
      continue;
    }
    return succeeded(status) && io.Information != 0;
  }
}

// What a listing through a directory handle keeps between its questions to the system
// (NtQueryDirectoryFile): the directory, the records fetched and the place in them. One read
// through at once fetches 64 KiB of records at a time and hands them out one by one. One held open
// while the walk works below the directory keeps no records: each entry is fetched alone when it is
// asked for, and the directory's handle keeps the place. The buffer is 8-byte aligned, as the
// records require.
struct DirectoryQuery {
  DirectoryQuery(HANDLE listed, ListingUse use)
      : directory(listed), whole(use == ListingUse::kWhole) {}
  HANDLE directory;
  bool whole;
  bool wide_ids = true;
  bool started = false;
  ULONG offset = 0;  // of the next record in the buffer
  bool last_in_buffer = true;
  std::unique_ptr<std::uint64_t[]> buffer;  // whole listings only
};
constexpr ULONG kWholeBufferBytes = 64 * 1024;

bool next_entry(DirectoryQuery& listing, DirectoryEntry& entry) {
  const bool restart = !listing.started;
  listing.started = true;
  if (!listing.whole) {
    // One record: its fixed part and the longest name.
    std::uint64_t one[(sizeof(ExtendedRecord) + kMaxNameUnits * sizeof(WCHAR)) / 8 + 1];
    if (!query_records(listing.directory, one, sizeof one, true, restart, listing.wide_ids)) {
      return false;
    }
    take_record(reinterpret_cast<const unsigned char*>(one), sizeof one, listing.wide_ids, entry);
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
  const ULONG next = take_record(bytes + listing.offset, kWholeBufferBytes - listing.offset,
                                 listing.wide_ids, entry);
  // A next record whose fixed part would not lie in the buffer is not read: the system is asked
  // for more instead.
  const std::size_t fixed = listing.wide_ids ? offsetof(ExtendedRecord, FileName)
                                             : offsetof(FILE_ID_BOTH_DIR_INFO, FileName);
  if (next == 0 || fixed > kWholeBufferBytes - listing.offset ||
      next > kWholeBufferBytes - listing.offset - fixed) {
    listing.last_in_buffer = true;
  } else {
    listing.offset += next;
  }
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

// FILE_ALL_INFORMATION (class 18): the basic, standard and internal information, four fields
// this adapter does not read, and the name, all in one answer.
struct AllInformation {
  FILE_BASIC_INFORMATION basic;
  StandardInformation standard;
  LARGE_INTEGER index;
  ULONG ea_size;
  ACCESS_MASK access;
  LARGE_INTEGER position;
  ULONG mode;
  ULONG alignment;
  ULONG name_bytes;
  WCHAR name[1];
};
constexpr auto kFileAllInformation = static_cast<FILE_INFORMATION_CLASS>(18);
constexpr std::size_t kNameOffset = offsetof(AllInformation, name);
// The room a describe asks with first, on the stack: the fixed part and a path of some eight
// thousand characters. A longer path is asked again with room for the length the first answer
// gave.
constexpr std::size_t kFirstRoomBytes = 16384;
// The longest path an open file can have, with FILE_NAME_INFORMATION's length field.
constexpr std::size_t kLongestNameBytes = 32768 * sizeof(WCHAR);

// Takes an answer of class 18 into `info` and `path`.
void take_all(const AllInformation& all, NodeInfo& info, std::u16string& path) {
  info.attributes = all.basic.FileAttributes;
  info.links = all.standard.NumberOfLinks;
  info.id = FileId{static_cast<std::uint64_t>(all.index.QuadPart), 0};
  info.volume = 0;
  path.assign(reinterpret_cast<const char16_t*>(all.name), all.name_bytes / sizeof(WCHAR));
}

// Ends a describe after its sized question: a name that kept growing, or an answer that states
// more than its room holds, is refused with a note, and the entry it stands for is left alone.
bool finish_describe(SizedAnswer answer, HANDLE file) {
  switch (answer) {
    case SizedAnswer::kTaken:
      return true;
    case SizedAnswer::kFailed:
      return false;
    case SizedAnswer::kNoMemory:
      return SetLastError(ERROR_NOT_ENOUGH_MEMORY), false;
    case SizedAnswer::kKeptGrowing:
      SetLastError(ERROR_BUFFER_OVERFLOW);
      break;
    case SizedAnswer::kMalformed:
      SetLastError(ERROR_INVALID_DATA);
      break;
  }
  return failed_at_node(file);
}

// Asks `file` for the information of `kind` into `room` of `size` bytes.
Asked ask_information(HANDLE file, unsigned char* room, std::size_t size,
                      FILE_INFORMATION_CLASS kind) {
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      nt_functions().query_information_file(file, &io, room, static_cast<ULONG>(size), kind);
  if (status == kStatusBufferOverflow) return Asked::kCutShort;
  return succeeded(status) ? Asked::kWhole : Asked::kFailed;
}

// The attributes and number of names of the open node, in two questions.
bool ask_attributes_and_links(HANDLE file, NodeInfo& info) {
  FILE_BASIC_INFORMATION basic{};
  StandardInformation standard{};
  if (!query_information(file, basic, kFileBasicInformation) ||
      !query_information(file, standard, kFileStandardInformation)) {
    return false;
  }
  info.attributes = basic.FileAttributes;
  info.links = standard.NumberOfLinks;
  return true;
}

// The 64-bit index of the open node, as `info.id`, with no volume.
bool ask_index(HANDLE file, NodeInfo& info) {
  FILE_INTERNAL_INFORMATION internal{};
  if (!query_information(file, internal, kFileInternalInformation)) return false;
  info.id = FileId{static_cast<std::uint64_t>(internal.IndexNumber.QuadPart), 0};
  info.volume = 0;
  return true;
}

// What class 18 answers but the name, in three questions, none of which asks where the node is.
bool inspect_node(HANDLE file, NodeInfo& info) {
  return ask_attributes_and_links(file, info) && ask_index(file, info);
}

// The same answer in four questions, for a system that refuses class 18.
bool describe_in_parts(HANDLE file, NodeInfo& info, std::u16string& path) {
  NodeInfo inspected;
  if (!inspect_node(file, inspected)) return false;
  alignas(8) unsigned char first[1024];
  const SizedAnswer answer = ask_sized(
      first, sizeof first, offsetof(FILE_NAME_INFORMATION, FileName) + kLongestNameBytes,
      {offsetof(FILE_NAME_INFORMATION, FileNameLength), offsetof(FILE_NAME_INFORMATION, FileName)},
      [&](unsigned char* room, std::size_t size) {
        return ask_information(file, room, size, kFileNameInformation);
      },
      [&](const unsigned char* room) {
        const auto* name = reinterpret_cast<const FILE_NAME_INFORMATION*>(room);
        path.assign(reinterpret_cast<const char16_t*>(name->FileName),
                    name->FileNameLength / sizeof(WCHAR));
      });
  if (!finish_describe(answer, file)) return false;
  info = inspected;
  return true;
}

// The deletion requests, as FileDispositionInfoEx flags.
constexpr DWORD kDispositionFlags[] = {
    kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadOnly,
    kDispositionDelete | kDispositionPosixSemantics};

}  // namespace

std::uint32_t Win32FileSystem::last_error() { return GetLastError(); }
void Win32FileSystem::set_last_error(std::uint32_t code) { SetLastError(code); }

NodeHandle Win32FileSystem::open_at(NodeHandle parent, std::u16string_view name,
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
  note_failure_opening(to_handle(parent), name);
  return kNoNode;
}

void Win32FileSystem::close(NodeHandle node) noexcept { CloseHandle(to_handle(node)); }

bool Win32FileSystem::query(NodeHandle node, NodeInfo& info) {
  const HANDLE file = to_handle(node);
  if (!ask_attributes_and_links(file, info)) return false;
  // The 128-bit ID with its volume (Windows 8 on), else the 64-bit index. Asked every time:
  // one volume that does not know the question says nothing about the others.
  IdInformation id{};
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      nt_functions().query_information_file(file, &io, &id, sizeof id, kFileIdInformation);
  if (status >= 0) {
    info.id = wide_id(id.FileId);
    info.volume = id.VolumeSerialNumber;
    return true;
  }
  if (!refused_as_unknown(status)) return succeeded(status);
  return ask_index(file, info);
}

bool Win32FileSystem::describe(NodeHandle node, NodeInfo& info, std::u16string& path) {
  const NtFunctions& nt = nt_functions();
  if (!nt.complete()) return SetLastError(ERROR_NOT_SUPPORTED), false;
  const HANDLE file = to_handle(node);
  // Asked first with a room on the stack; a longer path again with a room on the heap, for this
  // call only, of the size the answer states.
  alignas(8) unsigned char first[kFirstRoomBytes];
  bool refused = false;
  const SizedAnswer answer = ask_sized(
      first, sizeof first, kNameOffset + kLongestNameBytes,
      {offsetof(AllInformation, name_bytes), kNameOffset},
      [&](unsigned char* room, std::size_t size) {
        IO_STATUS_BLOCK io{};
        const NTSTATUS status = nt.query_information_file(file, &io, room, static_cast<ULONG>(size),
                                                          kFileAllInformation);
        if (status == kStatusBufferOverflow) return Asked::kCutShort;
        if (status >= 0) return Asked::kWhole;
        refused = refused_as_unknown(status);
        if (!refused) succeeded(status);
        return Asked::kFailed;
      },
      [&](const unsigned char* room) {
        take_all(*reinterpret_cast<const AllInformation*>(room), info, path);
      });
  if (refused) return describe_in_parts(file, info, path);
  return finish_describe(answer, file);
}

bool Win32FileSystem::inspect(NodeHandle node, NodeInfo& info) {
  // Wine answers these from the open file alone; class 18, for its name, looks up every part of
  // the path from the root again, as long a wait as opening it.
  return inspect_node(to_handle(node), info);
}

bool Win32FileSystem::normalized_path(NodeHandle node, std::u16string& path) {
  constexpr DWORD kNormalizedWithoutVolume = FILE_NAME_NORMALIZED | VOLUME_NAME_NONE;
  WCHAR first[MAX_PATH];
  DWORD length =
      GetFinalPathNameByHandleW(to_handle(node), first, MAX_PATH, kNormalizedWithoutVolume);
  if (length == 0) return false;
  if (length < MAX_PATH) {
    path.assign(reinterpret_cast<const char16_t*>(first), length);
    return true;
  }
  // A long path: the size asked, NUL included; a name that grew meanwhile is refused.
  std::u16string room(length, u'\0');
  const DWORD needed = length;
  length = GetFinalPathNameByHandleW(to_handle(node), reinterpret_cast<LPWSTR>(room.data()), needed,
                                     kNormalizedWithoutVolume);
  if (length == 0) return false;
  if (length >= needed) return SetLastError(ERROR_FILENAME_EXCED_RANGE), false;
  room.resize(length);
  path = std::move(room);
  return true;
}

bool Win32FileSystem::same_name(std::u16string_view a, std::u16string_view b) {
  // The ordinal comparison ignoring case upper-cases by the system's table, as the file
  // systems' own name comparison does.
  if (a.size() > 0x7FFFFFFF || b.size() > 0x7FFFFFFF) return false;
  return CompareStringOrdinal(reinterpret_cast<LPCWCH>(a.data()), static_cast<int>(a.size()),
                              reinterpret_cast<LPCWCH>(b.data()), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

bool Win32FileSystem::is_volume_root(NodeHandle node) {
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

SearchHandle Win32FileSystem::list_first(NodeHandle directory, DirectoryEntry& first,
                                         ListingUse use) {
  auto listing =
      std::unique_ptr<DirectoryQuery>(new (std::nothrow) DirectoryQuery(to_handle(directory), use));
  if (!listing) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), kNoSearch;
  if (listing->whole) {
    listing->buffer.reset(new (std::nothrow) std::uint64_t[kWholeBufferBytes / 8]);
    if (!listing->buffer) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), kNoSearch;
  }
  if (!next_entry(*listing, first)) {
    note_failure_at_node(to_handle(directory));
    return kNoSearch;
  }
  return reinterpret_cast<SearchHandle>(listing.release());
}

bool Win32FileSystem::list_next(SearchHandle listing, DirectoryEntry& next) {
  return next_entry(*reinterpret_cast<DirectoryQuery*>(listing), next);
}

void Win32FileSystem::list_close(SearchHandle listing) noexcept {
  delete reinterpret_cast<DirectoryQuery*>(listing);
}

NodeHandle Win32FileSystem::create_directory_at(NodeHandle parent, std::u16string_view name) {
  const NtFunctions& nt = nt_functions();
  if (!nt.complete()) return SetLastError(ERROR_NOT_SUPPORTED), kNoNode;
  RelativeName object(parent, name);
  IO_STATUS_BLOCK io{};
  HANDLE node = nullptr;
  constexpr ULONG kCreate = 2;  // FILE_CREATE: only where nothing of that name is
  // Delete access, so that a level made behind a swapped one can be taken back through its own
  // handle; where the folder's rights refuse it, the level is made without, as before.
  constexpr auto kStatusAccessDenied = static_cast<NTSTATUS>(0xC0000022);
  NTSTATUS status = kStatusAccessDenied;
  for (const std::uint32_t access : {kAccessList | kAccessCreateSubdirectory | kAccessDelete,
                                     kAccessList | kAccessCreateSubdirectory}) {
    status = nt.create_file(
        &node, node_access_mask(access), object.attributes(), &io, nullptr, FILE_ATTRIBUTE_NORMAL,
        kNodeShareAll, kCreate,
        FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status != kStatusAccessDenied) break;
  }
  if (succeeded(status)) return reinterpret_cast<NodeHandle>(node);
  note_failure_opening(to_handle(parent), name);
  return kNoNode;
}

bool Win32FileSystem::set_attributes_of(NodeHandle node, std::uint32_t attributes) {
  // Zero times leave the times as they are; an attribute value of zero would too, so "none"
  // is said as FILE_ATTRIBUTE_NORMAL, as SetFileAttributesA does.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return SetFileInformationByHandle(to_handle(node), FileBasicInfo, &basic, sizeof basic) != 0 ||
         failed_at_node(to_handle(node));
}

bool Win32FileSystem::delete_node(NodeHandle node, Disposition how) {
  BOOL done;
  if (how == Disposition::kClassic) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    done = SetFileInformationByHandle(to_handle(node), FileDispositionInfo, &disposition,
                                      sizeof disposition);
  } else {
    DWORD flags = kDispositionFlags[static_cast<int>(how)];
    done =
        SetFileInformationByHandle(to_handle(node), kFileDispositionInfoEx, &flags, sizeof flags);
  }
  if (done) return true;
  // A request the system does not know is no failure of this node's: nothing to note.
  const DWORD error = GetLastError();
  if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
      error == ERROR_INVALID_FUNCTION) {
    return false;
  }
  return failed_at_node(to_handle(node));
}

}  // namespace tarn::fsutil
