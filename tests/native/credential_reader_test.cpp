#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "cipher/cryptogram.h"
#include "credentials/check.h"
#include "credentials/protected_form.h"
#include "credentials/reader.h"
#include "credentials/writer.h"

namespace tarn::credentials {
namespace {

std::string enciphered(std::string text, const char* key) {
  cipher::cryptogram(text.data(), key);
  return text;
}

// File contents and the enciphered fields they yield, malformed files included: a reader of
// stored files must accept each exactly as it always has.
struct FieldsCase {
  std::string file;
  std::string user;
  std::string password;
};

TEST(CredentialFields, FollowTheStoredFileRules) {
  const FieldsCase cases[] = {
      {"", "", ""},
      {"0000", "", ""},
      {"03abc02de", "abc", "de"},
      {"03abc02detrailing", "abc", "de"},
      {"05ab", "ab", ""},                      // first field cut at the end, second length gone
      {"7", "", ""},                           // a single digit is the whole first length
      {"xy02ab", "", "ab"},                    // letters give 0: second length read at offset 2
      {" 2ab01c", "ab", "c"},                  // blank, then a digit
      {"2xab", "ab", ""},                      // a digit, then a letter, gives that digit
      {"+2ab01c", "ab", "c"},                  // plus sign, then a digit
      {"-3abc", "", ""},                       // negative: second length read at offset 0 too
      {std::string("02a\0b01c", 8), "a", ""},  // the text ends at the first zero byte
  };
  for (const FieldsCase& c : cases) {
    const CredentialFields fields = credential_fields(c.file);
    EXPECT_EQ(fields.user, c.user) << "file: " << c.file;
    EXPECT_EQ(fields.password, c.password) << "file: " << c.file;
  }
}

class FakeSource final : public CredentialSource {
 public:
  explicit FakeSource(std::optional<std::string> content) : content_(std::move(content)) {}
  std::optional<common::SecretString> read_prefix(std::size_t max_bytes) override {
    asked_for = max_bytes;
    if (!content_) return std::nullopt;
    return common::SecretString(std::string_view(*content_).substr(0, max_bytes));
  }
  std::size_t asked_for = 0;

 private:
  std::optional<std::string> content_;
};

TEST(ReadCredentials, MissingFileLeavesBuffersUntouched) {
  FakeSource source(std::nullopt);
  char user[8] = "keep", password[8] = "keep";
  NoDataProtection no_protection;
  EXPECT_EQ(read_credentials(source, no_protection, user, password), -1);
  EXPECT_STREQ(user, "keep");
  EXPECT_STREQ(password, "keep");
}

TEST(ReadCredentials, RoundTripsLongestFieldsAndKeyBytes) {
  const std::string user(99, 'u');
  const std::string password = "m" + std::string(97, '\xe9') + "m";  // 'm' is the key byte
  FakeSource source(std::string(credential_file_content(user, password).view()) + "ignored");
  char user_out[100], password_out[100];
  NoDataProtection no_protection;
  ASSERT_EQ(read_credentials(source, no_protection, user_out, password_out), 0);
  EXPECT_EQ(std::string(user_out), user);
  EXPECT_EQ(std::string(password_out), password);
  EXPECT_EQ(source.asked_for, kCredentialReadLimit);
}

TEST(CredentialFileContent, WritesTwoDigitLengthsAndEnciphersWithTheFixedKey) {
  const auto content = credential_file_content("sa", "m1");
  EXPECT_EQ(content, "02" + enciphered("sa", kCredentialKey) + "02m" + enciphered("1", "m"));
  EXPECT_EQ(credential_file_content("", ""), "0000");
}

}  // namespace
}  // namespace tarn::credentials
