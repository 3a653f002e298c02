// The protected form of the credential file in the tool: opening it for read and check, making
// it for write --protect and protect.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cipher/data_protection.h"
#include "common/secret.h"

namespace tarn::cli {

// The refusal of --protect and protect where the system has no data protection.
inline constexpr const char* kNoProtectionReason =
    "protected credential files use Windows' data protection (DPAPI), which this system does "
    "not have; run tarn.exe on the Windows machine that will read the file";

// "user scope (only the Windows account that protected it can open it)", and so on.
std::string scope_phrase(cipher::ProtectionScope scope);

// The bytes of the plain form that a credential file of either form holds. For a protected file
// that cannot be opened here, nothing, with `why` saying what the file is and why it does not
// open. The bytes are as good as the password and are wiped when freed.
std::optional<common::SecretString> plain_credential_bytes(const std::string& file,
                                                           std::string_view bytes,
                                                           std::string& why);

// The protected file for `plain`, a file of the plain form, made with the system's data
// protection and checked to open again before anything is written; nothing with `error` set.
std::optional<std::string> protected_credential_content(std::string_view plain,
                                                        cipher::ProtectionScope scope,
                                                        std::string& error);

}  // namespace tarn::cli
