// The protected form of the credential file: a short header, then the blob that protects, for
// one machine or one account, exactly the bytes of a credential file of the plain form. After
// unprotecting, those bytes are read by the plain form's rules, so both forms yield the same
// fields the same way.
//
// Header, 8 bytes:
//   0..3  "\0QZP"     A plain file holds no zero byte, and a reader that knows only the plain
//                     form sees an empty text: empty fields, never bytes of the blob.
//   4     version     1
//   5     scope       'U' (user) or 'M' (machine), as the writer chose it
//   6..7  blob length little-endian; the blob follows and the file ends with it
// The magic, version and scope are part of the entropy the blob is protected with, so a header
// changed after writing makes the blob refuse to open.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "credentials/data_protection.h"

namespace tarn::credentials {

inline constexpr std::string_view kProtectedMagic{"\0QZP", 4};
inline constexpr unsigned char kProtectedVersion = 1;
inline constexpr std::size_t kProtectedHeaderLength = 8;
// Far more than the system's blob of a 202-byte file needs, and little enough to read whole.
inline constexpr std::size_t kMaxProtectedBlobLength = 4096;

// The reader reads at most this many leading bytes of the credential file: a protected file with
// the largest blob, and one byte more, which shows a file longer than any that was written. The
// plain form's fields come from the first 202 of them.
inline constexpr std::size_t kCredentialReadLimit =
    kProtectedHeaderLength + kMaxProtectedBlobLength + 1;

// Whether the file's bytes begin with the protected form's magic; such a file is read only as
// the protected form.
bool has_protected_header(std::string_view file_bytes);

// What keeps a file that begins with the magic from being a protected file that can be opened.
enum class ProtectedFileFault {
  none,
  cut_header,        // the file ends inside the header
  unknown_version,   // written by a version of the format this reader does not know
  unknown_scope,     // the scope byte is neither 'U' nor 'M'
  blob_too_long,     // the length field exceeds kMaxProtectedBlobLength
  cut_blob,          // the file ends before the blob does
  bytes_after_blob,  // something follows the blob
};

struct ProtectedFile {
  ProtectedFileFault fault = ProtectedFileFault::none;
  std::optional<ProtectionScope> scope;  // as the header states it, when it states one
  std::string_view blob;                 // empty unless fault is none
};

// Takes a file that has_protected_header() recognises apart.
ProtectedFile protected_file(std::string_view file_bytes);

// The entropy a blob of `scope` is protected with: the library's own constant and the header's
// magic, version and scope.
std::string protection_entropy(ProtectionScope scope);

// The file's bytes for a blob of `scope`. Throws std::length_error for a blob longer than
// kMaxProtectedBlobLength, which the reader would refuse.
std::string protected_file_content(ProtectionScope scope, std::string_view blob);

}  // namespace tarn::credentials
