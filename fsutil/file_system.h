// The file-system port of the file utilities: the few platform operations they need, in the
// shape of the Win32 calls they stand for, so that the Win32 adapters are plain translations and
// the fakes used by the unit tests can script every answer. The port comes in two widths over
// one definition: FileSystem takes ANSI strings (the "A" calls), WideFileSystem UTF-16 strings
// (the "W" calls, which also take the long "\\?\" forms); the utilities are written once for both.
#pragma once

#include <cstddef>
#include <cstdint>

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

template <class Char>
class BasicFileSystem {
 public:
  using CharType = Char;
  using Entry = BasicFindEntry<Char>;

  virtual ~BasicFileSystem() = default;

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

  // GetLastError / SetLastError.
  virtual std::uint32_t last_error() = 0;
  virtual void set_last_error(std::uint32_t code) = 0;

  // GetFileAttributes (kInvalidAttributes when absent), SetFileAttributes, CreateDirectory,
  // DeleteFile, RemoveDirectory.
  virtual std::uint32_t attributes(const Char* path) = 0;
  virtual bool set_attributes(const Char* path, std::uint32_t attributes) = 0;
  virtual bool create_directory(const Char* path) = 0;
  virtual bool delete_file(const Char* path) = 0;
  virtual bool remove_directory(const Char* path) = 0;
};

using FileSystem = BasicFileSystem<char>;
using WideFileSystem = BasicFileSystem<char16_t>;

}  // namespace tarn::fsutil
