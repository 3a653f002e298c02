// The file-system port of the file utilities: the few platform operations they need, in the
// shape of the Win32 calls they stand for, so that the Win32 adapters are plain translations and
// the fakes used by the unit tests can script every answer. Every operation is pure virtual: an
// implementation that lacks one does not compile.
//
// The port has two parts. The operations that take no path (the thread's last error, and the
// handle operations through which DelDir and DelFile delete) have no width and exist once
// (NodeFileSystem): entry names there are UTF-16 as the platform lists them, so the walk never
// converts a name and is the same for ANSI and wide callers. The operations that take a path
// have a width (BasicFileSystem): FileSystem takes ANSI strings (the "A" calls), WideFileSystem
// UTF-16 strings (the "W" calls, which also take the long "\\?\" forms); each names the
// NodeFileSystem it works with, and the utilities are written once for both widths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/lead_bytes.h"

namespace tarn::fsutil {

inline constexpr std::size_t kMaxPath = 260;  // MAX_PATH, NUL included
// The longest path the UTF-16 calls take in the "\\?\" form, NUL included.
inline constexpr std::size_t kMaxLongPath = 32768;

// How long a path of each width may be, NUL included: ANSI paths stop at MAX_PATH, UTF-16 ones
// go as far as the platform does.
template <class Char>
inline constexpr std::size_t kPathLimit = sizeof(Char) == 1 ? kMaxPath : kMaxLongPath;

// Attribute bits and error codes with their Win32 values.
inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kAttributeHidden = 0x2;
inline constexpr std::uint32_t kAttributeSystem = 0x4;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;
inline constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFF;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorInvalidName = 123;
inline constexpr std::uint32_t kErrorDirNotEmpty = 145;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorNotSupported = 50;

// The two fields of a directory entry the utilities read (WIN32_FIND_DATA's dwFileAttributes
// and cFileName). Fixed size, so a listing never allocates per entry; a name is shorter than
// MAX_PATH characters in either width.
template <class Char>
struct BasicFindEntry {
  std::uint32_t attributes = 0;
  Char name[kMaxPath] = {};
};
using FindEntry = BasicFindEntry<char>;
using WideFindEntry = BasicFindEntry<char16_t>;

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
// Not access but a way of opening by path: a link there is followed to what it leads to, where
// every other open takes a link as itself.
inline constexpr std::uint32_t kOpenFollowingLinks = 0x4;

// What an open handle says about the object it holds: its attributes, and its identity on its
// volume (the file index, which a listing gives as the file ID).
struct NodeInfo {
  std::uint32_t attributes = 0;
  std::uint64_t file_id = 0;
};

// One entry of a directory listed through its handle (FILE_ID_BOTH_DIR_INFO's attributes, file
// ID and name). Fixed size, so a listing never allocates per entry.
inline constexpr std::size_t kMaxNameUnits = 255;  // the longest name NTFS allows, in UTF-16
struct DirectoryEntry {
  std::uint32_t attributes = 0;
  std::uint64_t file_id = 0;
  std::size_t name_length = 0;  // in UTF-16 code units
  char16_t name[kMaxNameUnits] = {};

  std::u16string_view name_view() const { return {name, name_length}; }
  bool is_dots() const {
    return (attributes & kAttributeDirectory) != 0 && name_length >= 1 && name_length <= 2 &&
           name[0] == u'.' && (name_length == 1 || name[1] == u'.');
  }
};

// The operations that take no path: the thread's last error and the handle operations.
class NodeFileSystem {
 public:
  virtual ~NodeFileSystem() = default;

  // GetLastError / SetLastError.
  virtual std::uint32_t last_error() = 0;
  virtual void set_last_error(std::uint32_t code) = 0;

  // Opens the node named `name` in the directory open as `parent`, without following a link: a
  // junction or symbolic link opens as itself. Shares reading, writing and deleting with other
  // handles. (A first directory is opened by path: BasicFileSystem::open_path.)
  virtual NodeHandle open_at(NodeHandle parent, std::u16string_view name, std::uint32_t access) = 0;
  // Never fails; runs in destructors.
  virtual void close(NodeHandle node) noexcept = 0;

  // The attributes and file index of the open node.
  virtual bool query(NodeHandle node, NodeInfo& info) = 0;
  // Whether the open directory is the root of its volume, however the path that opened it was
  // spelt (drive, volume GUID, device form). True when it cannot tell.
  virtual bool is_volume_root(NodeHandle node) = 0;

  // Lists the open directory from its first entry (".", ".." included) into `first`, or gives
  // kNoSearch; list_next fetches the next entry, false at the end or on any error.
  virtual SearchHandle list_first(NodeHandle directory, DirectoryEntry& first) = 0;
  virtual bool list_next(SearchHandle listing, DirectoryEntry& next) = 0;
  virtual void list_close(SearchHandle listing) noexcept = 0;

  // Whether `node`, opened by the name of `entry` from `listing`, holds that entry itself and
  // not what a link there leads to. A platform that honours the request not to follow links
  // always does. Wine follows Unix symbolic links regardless, and lists a link to a file as
  // that file with the file's identity: there only the path behind the handle tells.
  virtual bool holds_listed_entry(SearchHandle listing, NodeHandle node,
                                  const DirectoryEntry& entry) = 0;

  // Sets the attributes of the open node (0 clears read-only, hidden and system).
  virtual bool set_attributes_of(NodeHandle node, std::uint32_t attributes) = 0;
  // Deletes the open node: its name goes at once where the platform allows it (POSIX
  // semantics), otherwise when the last handle to it closes. A link goes as itself.
  virtual bool delete_node(NodeHandle node) = 0;
};

template <class Char>
class BasicFileSystem {
 public:
  using CharType = Char;
  using Entry = BasicFindEntry<Char>;

  explicit BasicFileSystem(NodeFileSystem& nodes) : nodes_(nodes) {}
  BasicFileSystem(const BasicFileSystem&) = delete;
  BasicFileSystem& operator=(const BasicFileSystem&) = delete;
  virtual ~BasicFileSystem() = default;

  // The handle operations and the last error that go with these path operations.
  NodeFileSystem& nodes() const { return nodes_; }

  // Lead bytes of the code page that the ANSI calls below interpret paths in. UTF-16 paths have
  // none: their separator tests take every code unit whole, and this is the single-byte table.
  virtual const text::LeadByteTable& lead_bytes() const = 0;

  // FindFirstFile / FindNextFile / FindClose.
  virtual SearchHandle find_first(const Char* pattern, Entry& first) = 0;
  virtual bool find_next(SearchHandle search, Entry& next) = 0;
  virtual void find_close(SearchHandle search) = 0;

  // GetFullPathName: the length written without its NUL, the size needed (NUL included) when
  // `size` is too small, or 0 on failure.
  virtual std::size_t full_path(const Char* path, Char* buffer, std::size_t size) = 0;

  // GetFileAttributes (kInvalidAttributes when absent), SetFileAttributes, CreateDirectory,
  // DeleteFile, RemoveDirectory.
  virtual std::uint32_t attributes(const Char* path) = 0;
  virtual bool set_attributes(const Char* path, std::uint32_t attributes) = 0;
  virtual bool create_directory(const Char* path) = 0;
  virtual bool delete_file(const Char* path) = 0;
  virtual bool remove_directory(const Char* path) = 0;

  // Opens the node at a path without following a link, as open_at does by name, unless
  // `access` holds kOpenFollowingLinks. The handle belongs to nodes().
  virtual NodeHandle open_path(const Char* path, std::uint32_t access) = 0;

  // The name of a directory entry, as the finder gives it, in the UTF-16 the handle operations
  // take (ANSI names converted as the "A" calls convert them): its length, or 0 when it does not
  // fit in `size` code units or cannot be converted.
  virtual std::size_t node_name(std::basic_string_view<Char> name, char16_t* buffer,
                                std::size_t size) = 0;

 private:
  NodeFileSystem& nodes_;
};

using FileSystem = BasicFileSystem<char>;
using WideFileSystem = BasicFileSystem<char16_t>;

}  // namespace tarn::fsutil
