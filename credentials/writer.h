// Making a credential file's content, the plain form and the protected one, for the tool. The
// protected form goes through the same data protection port the reader unprotects with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"
#include "credentials/data_protection.h"

namespace tarn::credentials {

// The refusal of --protect and protect where the system has no data protection.
inline constexpr const char* kNoProtectionReason =
    "protected credential files use Windows' data protection (DPAPI), which this system does "
    "not have; run tarn.exe on the Windows machine that will read the file";

// "user scope (only the Windows account that protected it can open it)", and so on.
std::string scope_phrase(ProtectionScope scope);

// Builds the file content for a user name and password. Throws std::invalid_argument for a value
// that credential_value_problem refuses, since its file would read back as something else. The
// content is as good as the password, so it is wiped when freed.
common::SecretString credential_file_content(std::string_view user, std::string_view password);

// The protected file for `plain`, a file of the plain form, made through `protection` (null
// where the system has none) and checked to open again before anything is written; nothing
// with `error` set.
std::optional<std::string> protected_credential_content(DataProtection* protection,
                                                        std::string_view plain,
                                                        ProtectionScope scope, std::string& error);

}  // namespace tarn::credentials
