// What checking a credential file takes: refusing values the reader would not give back,
// opening a file of either form, and explaining what is wrong with a file. Only the tool links
// this and the writer (credentials/writer.h); the DLL has the reader alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/secret.h"
#include "credentials/data_protection.h"

namespace tarn::credentials {

// Why `value` cannot be stored as a field (longer than 99 bytes, or holding a zero byte that
// would end the reader's text), or nothing when it can.
std::optional<std::string> credential_value_problem(std::string_view value);

// One thing that keeps a file from being a credential file as credential_file_content writes
// it, at the byte offset where it shows, in words for the person who has to fix it.
struct CredentialFileProblem {
  std::size_t offset;
  std::string description;
};

// Everything wrong with `file_bytes` as a credential file, in the order of the offsets; empty
// for a well-formed file. The structure is followed up to its first fault, since every length
// after a broken one would be read from the wrong place. The reader accepts every file anyway;
// this tells a person why a file yields something other than what they stored.
std::vector<CredentialFileProblem> credential_file_problems(std::string_view file_bytes);

// Why a file that begins with the protected form's magic cannot be opened, whatever the system
// (a header that is cut, of another version or scope, or a blob of the wrong length), in words;
// nothing when its header and blob are in order.
std::optional<std::string> protected_file_problem(std::string_view file_bytes);

// The bytes of the plain form that a credential file of either form holds, a protected one
// unprotected through `protection` (null where the system has none). For a protected file that
// cannot be opened here, nothing, with `why` saying what the file is and why it does not open.
// The bytes are as good as the password and are wiped when freed.
std::optional<common::SecretString> plain_credential_bytes(DataProtection* protection,
                                                           const std::string& file,
                                                           std::string_view bytes,
                                                           std::string& why);

}  // namespace tarn::credentials
