// Win32 adapter of the data protection port: CryptProtectData and CryptUnprotectData of
// crypt32.dll, which is loaded from the system directory on first use and kept, so that the
// module's import table names no crypt32.dll and a file of that name elsewhere never loads.
#pragma once

#include "credentials/data_protection.h"

namespace tarn::credentials {

class Win32DataProtection final : public DataProtection {
 public:
  bool unprotect(std::string_view blob, std::string_view entropy,
                 const PlainBytesUse& use) override;
  std::optional<std::string> protect(std::string_view plain, std::string_view entropy,
                                     ProtectionScope scope, std::string& error) override;
};

}  // namespace tarn::credentials
