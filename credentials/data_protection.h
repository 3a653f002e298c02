// The system's protection of secrets for one machine or one account (DPAPI on Windows), as a
// port: the DLL unprotects credential files through it, the tool protects them, tests script it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarn::credentials {

// Who can unprotect what was protected: only the account that protected it, or any account of
// the machine it was protected on.
enum class ProtectionScope { user, machine };

class DataProtection {
 public:
  using PlainBytesUse = std::function<void(std::string_view plain)>;

  virtual ~DataProtection() = default;

  // Unprotects `blob`, which must have been protected with `entropy`. On success hands the
  // plain bytes to `use` and returns true; they are wiped and released as soon as `use`
  // returns or throws, so no copy of them outlives the call. False, with `use` never called,
  // when this machine or account cannot unprotect the blob: another machine or account, a
  // changed byte, other entropy, or no such facility on this system.
  virtual bool unprotect(std::string_view blob, std::string_view entropy,
                         const PlainBytesUse& use) = 0;

  // The blob that protects `plain` for `scope` under `entropy`, or nothing with `error` set.
  virtual std::optional<std::string> protect(std::string_view plain, std::string_view entropy,
                                             ProtectionScope scope, std::string& error) = 0;
};

// The facility where the system has none: nothing can be protected or unprotected.
class NoDataProtection final : public DataProtection {
 public:
  bool unprotect(std::string_view, std::string_view, const PlainBytesUse&) override {
    return false;
  }
  std::optional<std::string> protect(std::string_view, std::string_view, ProtectionScope,
                                     std::string& error) override {
    error = "this system has no data protection";
    return std::nullopt;
  }
};

}  // namespace tarn::credentials
