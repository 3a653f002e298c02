// The credential file "qzon.id": two length-prefixed fields, each enciphered with the cipher
// under a fixed key, either as they are (the plain form) or protected by the system for one
// machine or account (credentials/protected_form.h). This file holds the pure rules; reading
// the file and unprotecting it go through ports.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"
#include "credentials/data_protection.h"

namespace tarn::credentials {

inline constexpr const char* kCredentialFileName = "qzon.id";
inline constexpr const char* kCredentialKey = "mzq8rtbwe5hyxpl";
inline constexpr std::size_t kMaxFieldLength = 99;

// The fields can only come from this many leading bytes of the file (two lengths of two
// digits, two fields of at most 99 bytes), so nothing past them is ever read.
inline constexpr std::size_t kCredentialPrefixLength = 2 + kMaxFieldLength + 2 + kMaxFieldLength;

struct CredentialFields {
  std::string user;      // still enciphered
  std::string password;  // still enciphered
};

// Takes the two enciphered fields out of the file's leading bytes. Never fails: malformed
// lengths count as 0 or are cut at the end of the text, as the stored files have always been
// read.
CredentialFields credential_fields(std::string_view file_bytes);

// The port through which the reader gets the file: the first `max_bytes` bytes of the
// credential file in the current directory, or nothing when it cannot be opened or read. The
// bytes are as good as the password, so they come in a buffer that is wiped when it is freed.
class CredentialSource {
 public:
  virtual ~CredentialSource() = default;
  virtual std::optional<common::SecretString> read_prefix(std::size_t max_bytes) = 0;
};

// Reads the credential file through `source` and writes the deciphered fields, zero-terminated,
// into `user` and `password`. A file of the protected form is unprotected through `protection`
// first. Returns 0, or -1 with both buffers untouched when the file could not be read, or is of
// the protected form and cannot be opened here (damaged, of another version, or protected on
// another machine or for another account).
int read_credentials(CredentialSource& source, DataProtection& protection, char* user,
                     char* password);

}  // namespace tarn::credentials
