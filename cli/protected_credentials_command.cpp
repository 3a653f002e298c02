// tarn credentials protect, and the protected form for the other credentials commands.
#include "cipher/credential_check.h"
#include "cipher/protected_credentials.h"
#include "cli/commands.h"
#include "cli/output_file.h"
#include "cli/platform.h"
#include "cli/protected_credentials.h"
#include "cli/streams.h"

namespace tarn::cli {

std::string scope_phrase(cipher::ProtectionScope scope) {
  return scope == cipher::ProtectionScope::user
             ? "user scope (only the Windows account that protected it can open it)"
             : "machine scope (any account of the machine that protected it can open it)";
}

std::optional<common::SecretString> plain_credential_bytes(const std::string& file,
                                                           std::string_view bytes,
                                                           std::string& why) {
  if (!cipher::has_protected_header(bytes)) return common::SecretString(bytes);
  if (const auto problem = cipher::protected_file_problem(bytes)) {
    why = file + " is a damaged protected credential file: " + *problem;
    return std::nullopt;
  }
  const cipher::ProtectedFile protected_file = cipher::protected_file(bytes);
  const std::string what =
      file + " is a protected credential file, " + scope_phrase(*protected_file.scope);
  cipher::DataProtection* protection = system_data_protection();
  if (protection == nullptr) {
    why = what + "; it opens only on Windows, on the machine that protected it";
    return std::nullopt;
  }
  std::optional<common::SecretString> plain;
  protection->unprotect(protected_file.blob, cipher::protection_entropy(*protected_file.scope),
                        [&](std::string_view bytes) { plain.emplace(bytes); });
  if (!plain) {
    why = what +
          ", and this machine or account cannot open it: it was protected on another "
          "machine or for another account, or changed since";
  }
  return plain;
}

std::optional<std::string> protected_credential_content(std::string_view plain,
                                                        cipher::ProtectionScope scope,
                                                        std::string& error) {
  cipher::DataProtection* protection = system_data_protection();
  if (protection == nullptr) {
    error = kNoProtectionReason;
    return std::nullopt;
  }
  const std::string entropy = cipher::protection_entropy(scope);
  const std::optional<std::string> blob = protection->protect(plain, entropy, scope, error);
  if (!blob) return std::nullopt;
  // A file that would not open again must never replace one that does.
  bool opens = false;
  protection->unprotect(*blob, entropy, [&](std::string_view back) { opens = back == plain; });
  if (!opens) {
    error = "the protected data does not open again on this machine";
    return std::nullopt;
  }
  if (blob->size() > cipher::kMaxProtectedBlobLength) {
    error = "the system's protected data is " + std::to_string(blob->size()) +
            " bytes long, more than a credential file holds";
    return std::nullopt;
  }
  return cipher::protected_file_content(scope, *blob);
}

int credentials_protect(const std::string& file, cipher::ProtectionScope scope) {
  if (system_data_protection() == nullptr) return report(kExitRefused, kNoProtectionReason);
  if (path_kind(file) == PathKind::kOther) {
    return report(kExitRefused, file + " is not a regular file");
  }
  std::string error;
  const std::optional<common::SecretString> bytes = read_file(file, error);
  if (!bytes) return report(kExitFailure, "cannot read " + file + ": " + error);
  if (cipher::has_protected_header(*bytes)) {
    return report(kExitRefused, file +
                                    " is protected already; to change its scope, write it anew "
                                    "with 'tarn credentials write --protect'");
  }
  if (!cipher::credential_file_problems(*bytes).empty()) {
    return report(kExitFailure, file +
                                    " is not well formed ('tarn credentials check' says why); "
                                    "it was left as it is");
  }
  const std::optional<std::string> content = protected_credential_content(*bytes, scope, error);
  if (!content) return report(kExitFailure, "cannot protect " + file + ": " + error);
  const PublishResult result = publish_file(file, *content, true, FileAccess::kOwnerOnly);
  if (result.kind != PublishResult::kWritten) {
    return report(kExitFailure, "cannot write " + file + ": " + result.error);
  }
  return kExitSuccess;
}

}  // namespace tarn::cli
