// A credential source over bytes already in memory: the tool reads a named file through it
// exactly as the DLL reads "qzon.id", and tests serve a fixed content with it. It keeps its own
// copy, in a buffer that is wiped when the source goes.
#pragma once

#include <optional>
#include <string_view>

#include "common/secret.h"
#include "credentials/reader.h"

namespace tarn::credentials {

class BytesCredentialSource final : public CredentialSource {
 public:
  explicit BytesCredentialSource(std::string_view bytes) : bytes_(bytes) {}
  std::optional<common::SecretString> read_prefix(std::size_t max_bytes) override {
    return common::SecretString(bytes_.view().substr(0, max_bytes));
  }

 private:
  common::SecretString bytes_;
};

}  // namespace tarn::credentials
