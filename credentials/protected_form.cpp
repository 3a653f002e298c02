/*
 * Builds and takes apart the protected form's 8-byte header, and derives the entropy its blob is
 * bound to. protected_file checks a file in a fixed order and returns the blob only when every
 * check passes. protected_file_content writes the same layout. Both go through bound_header, so
 * the writer and the reader agree on which bytes the entropy covers.
 */
#include "credentials/protected_form.h"

#include <stdexcept>

namespace tarn::credentials {
namespace {

constexpr std::string_view kEntropyConstant =
    "tarn: qzon.id, protected for a machine or an account";

char scope_byte(ProtectionScope scope) { return scope == ProtectionScope::user ? 'U' : 'M'; }

// The header up to the blob length: what the entropy binds.
std::string bound_header(ProtectionScope scope) {
  std::string header(kProtectedMagic);
  header += static_cast<char>(kProtectedVersion);
  header += scope_byte(scope);
  return header;
}

}  // namespace

bool has_protected_header(std::string_view file_bytes) {
  return file_bytes.starts_with(kProtectedMagic);
}

ProtectedFile protected_file(std::string_view file_bytes) {
  ProtectedFile file;
  // This check comes first so that the fixed offsets 4 to 7 below, and the subtraction for
  // available, never go past the end of the bytes.
  if (file_bytes.size() < kProtectedHeaderLength) {
    file.fault = ProtectedFileFault::cut_header;
    return file;
  }
  const auto byte = [&](std::size_t offset) {
    return static_cast<unsigned char>(file_bytes[offset]);
  };
  // The scope is noted before the version is judged, so a file of an unknown version still reports
  // the scope it states.
  if (byte(5) == 'U') file.scope = ProtectionScope::user;
  if (byte(5) == 'M') file.scope = ProtectionScope::machine;
  // The low byte comes first: bytes 0x2C, 0x01 give 0x012C, which is 300.
  const std::size_t length = byte(6) | static_cast<std::size_t>(byte(7)) << 8;
  const std::size_t available = file_bytes.size() - kProtectedHeaderLength;
  // Only the first fault in this order is reported, and the blob stays empty for every fault.
  if (byte(4) != kProtectedVersion) {
    file.fault = ProtectedFileFault::unknown_version;
  } else if (!file.scope) {
    file.fault = ProtectedFileFault::unknown_scope;
  } else if (length > kMaxProtectedBlobLength) {
    file.fault = ProtectedFileFault::blob_too_long;
  } else if (available < length) {
    file.fault = ProtectedFileFault::cut_blob;
  } else if (available > length) {
    file.fault = ProtectedFileFault::bytes_after_blob;
  } else {
    // This is a view into file_bytes, so it is valid only as long as the caller's bytes are.
    file.blob = file_bytes.substr(kProtectedHeaderLength);
  }
  return file;
}

// Only the magic, version and scope are bound, not the two length bytes.
std::string protection_entropy(ProtectionScope scope) {
  return std::string(kEntropyConstant) + bound_header(scope);
}

std::string protected_file_content(ProtectionScope scope, std::string_view blob) {
  if (blob.size() > kMaxProtectedBlobLength) {
    throw std::length_error("the protected data is " + std::to_string(blob.size()) +
                            " bytes long; a credential file holds at most " +
                            std::to_string(kMaxProtectedBlobLength));
  }
  std::string content = bound_header(scope);
  // A 300-byte blob is written as 0x2C then 0x01; the 4096 limit keeps the high byte at 16 or
  // less.
  content += static_cast<char>(blob.size() & 0xFF);
  content += static_cast<char>(blob.size() >> 8);
  content += blob;
  return content;
}

}  // namespace tarn::credentials
