// The protected form of the credential file, over the credential-file port and a scripted
// unprotect step: which files are taken for it, what reaches the unprotect step, and that the
// one parser reads what comes out, while every plain file reads exactly as before.
#include "credentials/protected_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "cipher/cryptogram.h"
#include "credentials/bytes_source.h"
#include "credentials/check.h"
#include "credentials/reader.h"
#include "credentials/writer.h"
#include "fakes/scripted_protection.h"
#include "support/credential_buffers.h"

namespace tarn::credentials {
namespace {

using namespace std::string_literals;

struct Buffers : support::CredentialBuffers {
  int read(const std::string& file, DataProtection& protection) {
    credentials::BytesCredentialSource source(file);
    return read_credentials(source, protection, user, password);
  }
};

std::string deciphered(std::string text) {
  cipher::cryptogram(text.data(), kCredentialKey);
  return text;
}

// What a plain file of these bytes yields through the plain form's parser.
std::pair<std::string, std::string> plain_values(const std::string& file) {
  const CredentialFields fields = credential_fields(file);
  return {deciphered(fields.user), deciphered(fields.password)};
}

// Plain files, the malformed ones included, and files that begin like the protected header
// without being one: none reaches the unprotect step, and each reads as the plain parser says.
const std::vector<std::string> kPlainFiles = {
    "",
    "0000",
    "03abc02de",
    "03abc02detrailing",
    "05ab",
    "7",
    "xy02ab",
    " 2ab01c",
    "2xab",
    "+2ab01c",
    "-3abc",
    "02a\0b01c"s,
    "\0"s,
    "\0QZ"s,
    "\0QZX\x01U\x00\x00"s,
    "QZP\x01U\x02\x00ab"s,
    std::string(
        credential_file_content(std::string(99, 'u'), "m" + std::string(97, '\xE9') + "m").view()),
};

TEST(PlainForm, ReadsAsBeforeWithoutTheUnprotectStep) {
  fakes::ScriptedProtection protection;
  for (const std::string& file : kPlainFiles) {
    Buffers buffers;
    ASSERT_EQ(buffers.read(file, protection), 0) << testing::PrintToString(file);
    const auto [user, password] = plain_values(file);
    EXPECT_EQ(std::string(buffers.user), user) << testing::PrintToString(file);
    EXPECT_EQ(std::string(buffers.password), password) << testing::PrintToString(file);
    // Nothing is written past each terminator.
    EXPECT_EQ(buffers.user[user.size() + 1], 'U');
    EXPECT_EQ(buffers.password[password.size() + 1], 'P');
  }
  EXPECT_EQ(protection.unprotect_calls, 0);
}

// The protected form around each plain file: the blob and the entropy of its scope reach the
// unprotect step, and the parser reads the unprotected bytes exactly as it reads a plain file.
TEST(ProtectedForm, ParserReadsTheUnprotectedBytes) {
  for (const ProtectionScope scope : {ProtectionScope::user, ProtectionScope::machine}) {
    for (const std::string& plain : kPlainFiles) {
      const std::string blob = "sealed:" + plain;
      fakes::ScriptedProtection protection(
          [&](std::string_view given, std::string_view) -> std::optional<std::string> {
            return std::string(given.substr(7));
          });
      Buffers buffers;
      ASSERT_EQ(buffers.read(protected_file_content(scope, blob), protection), 0);
      EXPECT_EQ(protection.last_blob, blob);
      EXPECT_EQ(protection.last_entropy, protection_entropy(scope));
      const auto [user, password] = plain_values(plain);
      EXPECT_EQ(std::string(buffers.user), user) << testing::PrintToString(plain);
      EXPECT_EQ(std::string(buffers.password), password) << testing::PrintToString(plain);
    }
  }
}

// Every protected file that cannot be opened, whether its header or length is wrong or the
// unprotect step refuses it: -1, both buffers untouched.
TEST(ProtectedForm, FilesThatCannotBeOpenedLeaveBothBuffersUntouched) {
  const auto plain = credential_file_content("dbo", "secret");
  const std::string good = protected_file_content(ProtectionScope::user, plain);
  std::string other_version = good, other_scope = good, machine_header = good;
  other_version[4] = 2;
  other_scope[5] = 'X';
  machine_header[5] = 'M';  // the scope the blob was not protected for: other entropy
  const std::string longest(kMaxProtectedBlobLength, 'b');
  const struct {
    const char* what;
    std::string file;
    bool reaches_unprotect;
  } cases[] = {
      {"the header cut", good.substr(0, 6), false},
      {"a header of another version", other_version, false},
      {"an unknown scope", other_scope, false},
      {"the blob cut", good.substr(0, good.size() - 1), false},
      {"a byte after the blob", good + "x", false},
      {"a blob longer than any written", "\0QZP\x01U\x01\x10"s + longest + "b", false},
      {"more than the read limit", protected_file_content(ProtectionScope::user, longest) + "x",
       false},
      {"a scope changed after protecting", machine_header, true},
  };
  // The unprotect step opens only what was protected for the user scope, as DPAPI refuses a blob
  // under other entropy.
  const std::string user_entropy = protection_entropy(ProtectionScope::user);
  for (const auto& c : cases) {
    fakes::ScriptedProtection protection(
        [&](std::string_view blob, std::string_view entropy) -> std::optional<std::string> {
          if (entropy != user_entropy) return std::nullopt;
          return std::string(blob);
        });
    Buffers buffers;
    EXPECT_EQ(buffers.read(c.file, protection), -1) << c.what;
    EXPECT_TRUE(buffers.untouched()) << c.what;
    EXPECT_EQ(protection.unprotect_calls, c.reaches_unprotect ? 1 : 0) << c.what;
  }

  fakes::ScriptedProtection refusing(fakes::ScriptedProtection::refusal);
  Buffers buffers;
  EXPECT_EQ(buffers.read(good, refusing), -1);
  EXPECT_TRUE(buffers.untouched());
  EXPECT_EQ(refusing.unprotect_calls, 1);
  EXPECT_EQ(refusing.last_blob, plain);
}

TEST(ProtectedForm, LongestBlobIsReadWhole) {
  const auto plain = credential_file_content("u", "p");
  const std::string blob =
      std::string(plain.view()) + std::string(kMaxProtectedBlobLength - plain.size(), '#');
  fakes::ScriptedProtection protection;
  Buffers buffers;
  ASSERT_EQ(buffers.read(protected_file_content(ProtectionScope::machine, blob), protection), 0);
  EXPECT_EQ(protection.last_blob, blob);
  EXPECT_STREQ(buffers.password, "p");
}

TEST(ProtectedFileContent, LaysOutMagicVersionScopeAndLength) {
  EXPECT_EQ(protected_file_content(ProtectionScope::machine, "ab"), "\0QZP\x01M\x02\x00"s + "ab");
  const std::string long_blob(0x0E34, 'z');
  const std::string content = protected_file_content(ProtectionScope::user, long_blob);
  EXPECT_EQ(content.substr(0, 8), "\0QZP\x01U\x34\x0E"s);
  EXPECT_THROW(
      protected_file_content(ProtectionScope::user, std::string(kMaxProtectedBlobLength + 1, 'z')),
      std::length_error);
  // The header's scope is bound to the blob: the two scopes never share an entropy.
  EXPECT_NE(protection_entropy(ProtectionScope::user),
            protection_entropy(ProtectionScope::machine));
}

TEST(ProtectedFileProblem, NamesWhatKeepsTheFileFromOpening) {
  const std::string good = protected_file_content(ProtectionScope::user, "blob");
  std::string other_version = good, other_scope = good;
  other_version[4] = 7;
  other_scope[5] = 'u';
  const std::pair<std::string, const char*> cases[] = {
      {good.substr(0, 5), "inside its 8-byte header"},
      {other_version, "version 7"},
      {other_scope, "\"u\", neither"},
      {good.substr(0, good.size() - 1), "should be 4 bytes long, but the file ends after 3"},
      {good + "\r\n", "2 bytes follow the protected data"},
      {"\0QZP\x01M\xFF\xFF"s, "65535 bytes"},
  };
  for (const auto& [file, wording] : cases) {
    const auto problem = protected_file_problem(file);
    ASSERT_TRUE(problem.has_value()) << wording;
    EXPECT_NE(problem->find(wording), std::string::npos) << *problem;
  }
  EXPECT_FALSE(protected_file_problem(good).has_value());
}

}  // namespace
}  // namespace tarn::credentials
