// A data protection whose unprotect step does what the test scripts: by default the identity
// (the blob is the plain bytes), or a refusal, or any other answer. It records what it was
// asked, and hands the plain bytes over from a buffer it overwrites afterwards, as the real
// adapter wipes DPAPI's, so that a reader holding on to them shows up as a wrong result.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "credentials/data_protection.h"

namespace tarn::fakes {

class ScriptedProtection final : public credentials::DataProtection {
 public:
  using Script =
      std::function<std::optional<std::string>(std::string_view blob, std::string_view entropy)>;

  static std::optional<std::string> identity(std::string_view blob, std::string_view) {
    return std::string(blob);
  }
  static std::optional<std::string> refusal(std::string_view, std::string_view) {
    return std::nullopt;
  }

  explicit ScriptedProtection(Script script = identity) : script_(std::move(script)) {}

  bool unprotect(std::string_view blob, std::string_view entropy,
                 const PlainBytesUse& use) override {
    ++unprotect_calls;
    last_blob.assign(blob);
    last_entropy.assign(entropy);
    std::optional<std::string> plain = script_(blob, entropy);
    if (!plain) return false;
    struct Wipe {
      std::string& bytes;
      ~Wipe() { bytes.assign(bytes.size(), '\x5A'); }
    } wipe{*plain};
    use(*plain);
    return true;
  }

  std::optional<std::string> protect(std::string_view plain, std::string_view entropy,
                                     credentials::ProtectionScope, std::string&) override {
    last_entropy.assign(entropy);
    return std::string(plain);
  }

  int unprotect_calls = 0;
  std::string last_blob;
  std::string last_entropy;

 private:
  Script script_;
};

}  // namespace tarn::fakes
