/*
 * Encodes the two values into the plain form. It can then seal that content through the data
 * protection port, checking that the blob opens again and fits the protected form before it builds
 * the file's bytes.
 */
#include "credentials/writer.h"

#include <stdexcept>

#include "cipher/cryptogram.h"
#include "credentials/check.h"
#include "credentials/protected_form.h"
#include "credentials/reader.h"

namespace tarn::credentials {

std::string scope_phrase(ProtectionScope scope) {
  return scope == ProtectionScope::user
             ? "user scope (only the Windows account that protected it can open it)"
             : "machine scope (any account of the machine that protected it can open it)";
}

common::SecretString credential_file_content(std::string_view user, std::string_view password) {
  // Both values are checked before either is enciphered, so a refused password never leaves
  // half-built content.
  for (std::string_view value : {user, password}) {
    if (const auto problem = credential_value_problem(value)) throw std::invalid_argument(*problem);
  }
  common::SecretString content;
  for (std::string_view value : {user, password}) {
    common::SecretString field(value);
    cipher::cryptogram(field.data(), kCredentialKey);
    // These are two decimal digits of the enciphered field's size, which the check keeps at 99 or
    // below: 7 bytes give "07".
    content += static_cast<char>('0' + field.size() / 10);
    content += static_cast<char>('0' + field.size() % 10);
    content += field;
  }
  return content;
}

std::optional<std::string> protected_credential_content(DataProtection* protection,
                                                        std::string_view plain,
                                                        ProtectionScope scope, std::string& error) {
  if (protection == nullptr) {
    error = kNoProtectionReason;
    return std::nullopt;
  }
  // The same entropy serves both the protect and the round-trip check, so the check opens the blob
  // the way the reader will.
  const std::string entropy = protection_entropy(scope);
  const std::optional<std::string> blob = protection->protect(plain, entropy, scope, error);
  if (!blob) return std::nullopt;
  // A file that would not open again must never replace one that does.
  bool opens = false;
  // The return value is not needed here: opens stays false unless the plain bytes came back and
  // match.
  protection->unprotect(*blob, entropy, [&](std::string_view back) { opens = back == plain; });
  if (!opens) {
    error = "the protected data does not open again on this machine";
    return std::nullopt;
  }
  // This check ensures protected_file_content, which throws for a longer blob, is reached only
  // with a blob it accepts.
  if (blob->size() > kMaxProtectedBlobLength) {
    error = "the system's protected data is " + std::to_string(blob->size()) +
            " bytes long, more than a credential file holds";
    return std::nullopt;
  }
  return protected_file_content(scope, *blob);
}

}  // namespace tarn::credentials
