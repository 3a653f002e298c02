// The credential text rules on arbitrary input: the fields taken from any file content stay
// within their two-digit lengths and are pieces of the text at the places the lengths give; and
// a content built from any user name and password reads back as exactly those, through the
// reader and its buffers as the export uses them. The protected form goes through the same
// reader with the unprotect step replaced by the identity: any input that begins with its header
// is either refused with both buffers untouched or read as the plain file its blob holds, and
// any plain input wrapped in the header reads as that plain input does.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/cryptogram.h"
#include "credentials/bytes_source.h"
#include "credentials/check.h"
#include "credentials/protected_form.h"
#include "credentials/reader.h"
#include "credentials/writer.h"
#include "fakes/scripted_protection.h"

namespace {

using namespace tarn::credentials;

void check(bool condition) {
  if (!condition) std::abort();
}

struct Output {
  char user[kMaxFieldLength + 9];
  char password[kMaxFieldLength + 9];
  Output() {
    std::memset(user, 0x5A, sizeof user);
    std::memset(password, 0x5A, sizeof password);
  }
  bool untouched() const {
    for (std::size_t i = 0; i < sizeof user; ++i) {
      if (static_cast<unsigned char>(user[i]) != 0x5A) return false;
      if (static_cast<unsigned char>(password[i]) != 0x5A) return false;
    }
    return true;
  }
  int read(std::string_view file) {
    tarn::credentials::BytesCredentialSource source{file};
    tarn::fakes::ScriptedProtection identity;
    return read_credentials(source, identity, user, password);
  }
};

// What the plain form's reader writes for `plain`: the deciphered fields.
std::pair<std::string, std::string> plain_values(std::string_view plain) {
  CredentialFields fields = credential_fields(plain);
  tarn::cipher::cryptogram(fields.user.data(), kCredentialKey);
  tarn::cipher::cryptogram(fields.password.data(), kCredentialKey);
  return {fields.user, fields.password};
}

void check_protected(std::string_view file) {
  if (!has_protected_header(file)) return;
  Output output;
  const int result = output.read(file);
  const ProtectedFile parsed = protected_file(file.substr(0, kCredentialReadLimit));
  if (parsed.fault != ProtectedFileFault::none) {
    check(result == -1 && output.untouched());
    return;
  }
  check(result == 0);
  check(std::make_pair(std::string(output.user), std::string(output.password)) ==
        plain_values(parsed.blob));
}

void check_wrapped(std::string_view plain) {
  if (plain.size() > kMaxProtectedBlobLength) plain = plain.substr(0, kMaxProtectedBlobLength);
  for (const ProtectionScope scope : {ProtectionScope::user, ProtectionScope::machine}) {
    Output output;
    check(output.read(protected_file_content(scope, plain)) == 0);
    check(std::make_pair(std::string(output.user), std::string(output.password)) ==
          plain_values(plain));
  }
}

void check_fields(std::string_view file) {
  const CredentialFields fields = credential_fields(file);
  check(fields.user.size() <= kMaxFieldLength && fields.password.size() <= kMaxFieldLength);
  const std::string_view text = file.substr(0, file.find('\0'));
  check(fields.user.find('\0') == std::string::npos);
  check(fields.password.find('\0') == std::string::npos);
  // A non-empty user name always starts right after its length.
  if (!fields.user.empty()) check(text.substr(2, fields.user.size()) == fields.user);
  if (!fields.password.empty()) check(text.find(fields.password) != std::string_view::npos);
  // Only the leading bytes the reader asks for can matter.
  const CredentialFields prefix_fields = credential_fields(file.substr(0, kCredentialPrefixLength));
  check(prefix_fields.user == fields.user && prefix_fields.password == fields.password);

  // The reader writes each field of a plain file, deciphered and terminated, and nothing past it.
  if (has_protected_header(file)) return;
  Output output;
  check(output.read(file) == 0);
  check(std::make_pair(std::string(output.user), std::string(output.password)) ==
        plain_values(file));
  check(static_cast<unsigned char>(output.user[fields.user.size() + 1]) == 0x5A);
  check(static_cast<unsigned char>(output.password[fields.password.size() + 1]) == 0x5A);
}

void check_round_trip(std::string_view raw) {
  // A user name and a password of at most 99 bytes without zeros, split where the first byte
  // says.
  std::string bytes(raw);
  for (char& c : bytes) {
    if (c == '\0') c = '\x01';
  }
  const std::size_t split = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % 100;
  const std::string rest = bytes.empty() ? "" : bytes.substr(1);
  const std::string user = rest.substr(0, std::min(split, rest.size()));
  const std::string password = rest.substr(user.size(), kMaxFieldLength);

  const auto content = credential_file_content(user, password);
  Output plain, wrapped;
  check(plain.read(content) == 0);
  check(plain.user == user && plain.password == password);
  check(wrapped.read(protected_file_content(ProtectionScope::machine, content)) == 0);
  check(wrapped.user == user && wrapped.password == password);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_fields(input);
  check_protected(input);
  check_wrapped(input);
  check_round_trip(input);
  return 0;
}
