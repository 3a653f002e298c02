// The file-system port of the file utilities: the few platform operations they need, in the
// shape of the Win32 calls they stand for, so that the Win32 adapters are plain translations and
// the fakes used by the unit tests can script every answer. Every operation is pure virtual: an
// implementation that lacks one does not compile.
//
// The utilities work in UTF-16 only, as the "A" calls themselves are conversions over the "W"
// ones. tarn.dll's ANSI paths are converted once, at their edge (code_page_edge.h), and names
// go back out only when they convert exactly: the "A" calls would convert them by best fit,
// which turns a fullwidth reverse solidus into a separator and a fullwidth asterisk into a
// wildcard.
//
// One interface holds them all: the thread's last error, the handle operations through which
// DelDir, DelFile and CreateDir work, the operations that take a path, and the code page
// conversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "path/path.h"

namespace tarn::fsutil {

inline constexpr std::size_t kMaxPath = 260;  // MAX_PATH, NUL included
// The longest directory path CreateDirectoryA takes, NUL included: MAX_PATH less room for an 8.3
// name, so that every file in the directory made stays within MAX_PATH.
inline constexpr std::size_t kMaxDirectoryPath = kMaxPath - 12;
// The longest path the UTF-16 calls take in the "\\?\" form, NUL included.
inline constexpr std::size_t kMaxLongPath = 32768;

// Attribute bits and error codes with their Win32 values.
inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kAttributeHidden = 0x2;
inline constexpr std::uint32_t kAttributeSystem = 0x4;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;
inline constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFF;
// What the attributes say a node is. A link is a junction or symbolic link (a reparse point); a
// plain directory is a directory that is no link, the only kind a walk enters.
constexpr bool is_link(std::uint32_t attributes) {
  return (attributes & kAttributeReparsePoint) != 0;
}
constexpr bool is_directory(std::uint32_t attributes) {
  return (attributes & kAttributeDirectory) != 0;
}
constexpr bool is_plain_directory(std::uint32_t attributes) {
  return is_directory(attributes) && !is_link(attributes);
}
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorInvalidName = 123;
inline constexpr std::uint32_t kErrorDirNotEmpty = 145;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorNotSupported = 50;
inline constexpr std::uint32_t kErrorInvalidFunction = 1;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;

// The fields of a directory entry the utilities read (WIN32_FIND_DATAW's dwFileAttributes,
// cFileName and cAlternateFileName). Fixed size, so a listing never allocates per entry.
inline constexpr std::size_t kMaxShortName = 14;  // an 8.3 name and its NUL
struct FindEntry {
  std::uint32_t attributes = 0;
  char16_t name[kMaxPath] = {};
  char16_t short_name[kMaxShortName] = {};  // empty when the name is its own short name
};

// An open directory search; kNoSearch when none could be started.
using SearchHandle = std::uintptr_t;
inline constexpr SearchHandle kNoSearch = ~SearchHandle{0};

// An open file or directory (a Win32 HANDLE); kNoNode when none could be opened.
using NodeHandle = std::uintptr_t;
inline constexpr NodeHandle kNoNode = 0;

// Access asked for when opening a node, on top of reading its attributes, which every open
// gets. A directory that is only listed and held (DelFile's) asks for no more than listing, so
// that a caller who may delete the files in it need not be allowed to change the directory.
inline constexpr std::uint32_t kAccessDelete = 0x1;           // to delete it through its handle
inline constexpr std::uint32_t kAccessList = 0x2;             // to list it, when it is a directory
inline constexpr std::uint32_t kAccessWriteAttributes = 0x8;  // to set its attributes
inline constexpr std::uint32_t kAccessCreateSubdirectory = 0x10;  // to make directories in it
// Not access but a way of opening by path: a link there is followed to what it leads to, where
// every other open takes a link as itself.
inline constexpr std::uint32_t kOpenFollowingLinks = 0x4;

// A file's identity on its volume: the 128-bit file ID where the volume gives one (ReFS's IDs
// do not fit in 64 bits), else the 64-bit file index in `low`. Zero, or all ones, identifies
// nothing: a server may report that for every file.
struct FileId {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool operator==(const FileId&) const = default;
  bool known() const {
    return !(low == 0 && high == 0) && !(low == ~std::uint64_t{0} && (high == 0 || high == low));
  }
};

// What an open handle says about the object it holds: its attributes, its identity with the
// serial number of its volume (0 where the platform does not tell), and how many names (hard
// links) it has.
struct NodeInfo {
  std::uint32_t attributes = 0;
  FileId id;
  std::uint64_t volume = 0;
  std::uint32_t links = 1;
};

// One entry of a directory listed through its handle: its attributes, file ID, name and 8.3
// name. Fixed size, so a listing never allocates per entry. The name has room for one unit more
// than any volume should give: a longer name is kept that long, so that it shows as too long
// (path::is_plain_name) instead of being cut to a name another entry may have.
inline constexpr std::size_t kMaxNameUnits = path::kMaxNameUnits;
inline constexpr std::size_t kMaxShortNameUnits = 12;  // an 8.3 name, without a NUL
struct DirectoryEntry {
  std::uint32_t attributes = 0;
  FileId id;
  std::size_t name_length = 0;  // in UTF-16 code units, at most kMaxNameUnits + 1
  char16_t name[kMaxNameUnits + 1] = {};
  std::size_t short_name_length = 0;  // 0 when the listing gave none
  char16_t short_name[kMaxShortNameUnits] = {};

  std::u16string_view name_view() const { return {name, name_length}; }
  std::u16string_view short_name_view() const { return {short_name, short_name_length}; }
  bool is_dots() const {
    return (attributes & kAttributeDirectory) != 0 && name_length >= 1 && name_length <= 2 &&
           name[0] == u'.' && (name_length == 1 || name[1] == u'.');
  }
};

// How a listing is used. kWhole: read through at once, as a level's files are; it may fetch
// many entries at a time. kHeld: kept open while the walk works below the directory, one entry
// now and then; it keeps no buffer between calls, so that a deep walk holds no memory for the
// levels above the one at work.
enum class ListingUse { kWhole, kHeld };

// How a node is deleted through its handle, richest request first. With POSIX semantics its name
// goes at once, even while another process still holds it open with delete sharing, so that its
// directory can go right after; otherwise when the last handle to it closes. Ignoring read-only
// (Windows 10 1809 on) deletes a read-only file without changing its attributes, which a file
// with other names needs, since their shared attributes must not change.
enum class Disposition { kPosixIgnoringReadOnly, kPosix, kClassic };

// The file-system port: the thread's last error and the handle operations, which take no path,
// then the operations that take a path, in UTF-16 (the "W" calls), and the conversions of the
// code page that tarn.dll's callers write their paths in.
class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // GetLastError / SetLastError.
  virtual std::uint32_t last_error() = 0;
  virtual void set_last_error(std::uint32_t code) = 0;

  // Opens the node named `name` in the directory open as `parent`, without following a link: a
  // junction or symbolic link opens as itself. Shares reading, writing and deleting with other
  // handles. (A first directory is opened by path: open_path.)
  virtual NodeHandle open_at(NodeHandle parent, std::u16string_view name, std::uint32_t access) = 0;
  // Never fails; runs in destructors.
  virtual void close(NodeHandle node) noexcept = 0;

  // Three questions to an open node. describe is the one a walk asks of every file it opens:
  // where the node is (the path behind its handle) and what it is, in one question. inspect asks
  // what it is only: a walk asks it of a directory it enters, whose path the first entry deleted
  // beneath it proves (a question of where costs Wine a lookup of every part of the path again).
  // query asks who it is in full, and no more: the identity the volume gives it, 128 bits where
  // it has them, and the volume's serial; a walk asks it of the top, of an entry whose listing
  // gave a 128-bit ID, which the 64-bit index cannot confirm, and of a level whose name it proves.
  //
  // query: the attributes, identity (128 bits where the volume has them) and number of names of
  // the open node, with the serial number of its volume. No path.
  virtual bool query(NodeHandle node, NodeInfo& info) = 0;
  // describe: the attributes, number of names and 64-bit file index (in `info.id.low`;
  // `info.volume` is 0) of the open node, and into `path` the path behind the handle on its
  // volume, "\"-separated from the volume's root and without the volume. The path is what proves
  // that a handle opened by a name holds that entry and not what a link there leads to, on a
  // platform that follows links whatever it is asked. `path` keeps its capacity, so a walk that
  // reuses one string allocates nothing per entry.
  virtual bool describe(NodeHandle node, NodeInfo& info, std::u16string& path) = 0;
  // inspect: what describe gives but the path.
  virtual bool inspect(NodeHandle node, NodeInfo& info) = 0;
  // The path behind the handle as the volume stores it: every part by its long name, in the
  // letters it was made with (GetFinalPathNameByHandle, normalised, without the volume). describe
  // gives the path as the handle was opened, which names a part by the 8.3 alias or in the
  // letters it was asked by; entries opened beneath it may then report either spelling.
  virtual bool normalized_path(NodeHandle node, std::u16string& path) = 0;
  // Whether two names, or paths, are the same to the system's name comparison: equal but for the
  // case of letters, by the system's own upper-case table over all of Unicode, not a volume's.
  virtual bool same_name(std::u16string_view a, std::u16string_view b) = 0;
  // Whether the open directory is the root of its volume, however the path that opened it was
  // spelt (drive, volume GUID, device form). True when it cannot tell.
  virtual bool is_volume_root(NodeHandle node) = 0;

  // Lists the open directory from its first entry (".", ".." included) into `first`, or gives
  // kNoSearch; list_next fetches the next entry, false at the end or on any error.
  virtual SearchHandle list_first(NodeHandle directory, DirectoryEntry& first, ListingUse use) = 0;
  virtual bool list_next(SearchHandle listing, DirectoryEntry& next) = 0;
  virtual void list_close(SearchHandle listing) noexcept = 0;

  // Creates the directory `name` in the directory open as `parent` and gives it open (listing
  // and attribute access, a link never followed, and delete access where the caller may delete
  // what they made), or kNoNode with the last error set (ERROR_ALREADY_EXISTS where an entry of
  // that name is there).
  virtual NodeHandle create_directory_at(NodeHandle parent, std::u16string_view name) = 0;

  // Sets the attributes of the open node (0 clears read-only, hidden and system).
  virtual bool set_attributes_of(NodeHandle node, std::uint32_t attributes) = 0;
  // Deletes the open node with the request `how`: false with ERROR_INVALID_PARAMETER where the
  // system does not know the request, ERROR_NOT_SUPPORTED or ERROR_INVALID_FUNCTION where the
  // volume cannot do it (POSIX semantics on FAT), any other error for a real refusal. A link goes
  // as itself.
  virtual bool delete_node(NodeHandle node, Disposition how) = 0;

  // FindFirstFile / FindNextFile / FindClose.
  virtual SearchHandle find_first(const char16_t* pattern, FindEntry& first) = 0;
  virtual bool find_next(SearchHandle search, FindEntry& next) = 0;
  virtual void find_close(SearchHandle search) = 0;

  // GetFullPathName: the length written without its NUL, the size needed (NUL included) when
  // `size` is too small, or 0 on failure.
  virtual std::size_t full_path(const char16_t* path, char16_t* buffer, std::size_t size) = 0;

  // GetFileAttributes (kInvalidAttributes when absent).
  virtual std::uint32_t attributes(const char16_t* path) = 0;

  // Opens the node at a path without following a link, as open_at does by name, unless
  // `access` holds kOpenFollowingLinks.
  virtual NodeHandle open_path(const char16_t* path, std::uint32_t access) = 0;

  // The code page of the file calls (the ANSI one, or the OEM one after SetFileApisToOEM).
  // from_code_page converts a string of it to UTF-16 as the "A" calls do; false, with `out`
  // unspecified, when it holds a sequence the code page does not define. to_code_page converts
  // UTF-16 into it, with the code page's default character wherever one has no exact
  // counterpart; true only when the conversion is exact (no best fit, no default character), so
  // that the "A" calls would read the result back as the same UTF-16.
  virtual bool from_code_page(std::string_view text, std::u16string& out) = 0;
  virtual bool to_code_page(std::u16string_view text, std::string& out) = 0;
};

}  // namespace tarn::fsutil
