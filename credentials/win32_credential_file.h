// Win32 adapter: reads the credential file from the process's current directory.
#pragma once

#include "credentials/reader.h"

namespace tarn::credentials {

class Win32CredentialFile final : public CredentialSource {
 public:
  std::optional<common::SecretString> read_prefix(std::size_t max_bytes) override;
};

}  // namespace tarn::credentials
