#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cipher/cryptogram.h"
#include "wine/tarn_dll.h"

namespace tarn::wine {
namespace {

std::string enciphered(std::string text) {
  dll().Cryptogram(text.data(), "mzq8rtbwe5hyxpl");
  return text;
}

std::string credential_file(const std::string& user, const std::string& password) {
  auto two_digits = [](std::size_t n) {
    return std::string{char('0' + n / 10), char('0' + n % 10)};
  };
  return two_digits(user.size()) + enciphered(user) + two_digits(password.size()) +
         enciphered(password);
}

TEST(Cryptogram, EnciphersInPlaceAndRestores) {
  char text[] = "sa-password";
  EXPECT_EQ(dll().Cryptogram(text, "k"), 0);
  EXPECT_STRNE(text, "sa-password");
  EXPECT_EQ(dll().Cryptogram(text, "kkk"), 0);
  EXPECT_STREQ(text, "sa-password");
}

// What n_tarn's of_encrypt relies on. The blob form hands over raw bytes with one zero byte
// appended: every nonzero byte value must come back after two calls, for key bytes below and
// above 0x80, and nothing at or past the terminator may change. The string form is exact only
// because a key byte below 0x80 keeps ASCII text ASCII, which every ANSI code page maps both ways.
TEST(Cryptogram, EveryNonZeroByteComesBackAndAsciiStaysAscii) {
  std::string bytes;
  for (int value = 1; value < 256; ++value) bytes += static_cast<char>(value);
  const std::string after("\0guard", 6);
  for (const std::string key : {"m", "\xE9", ""}) {
    std::string buffer = bytes + after;
    ASSERT_EQ(dll().Cryptogram(buffer.data(), key.c_str()), 0);
    EXPECT_EQ(buffer.substr(bytes.size()), after) << "key " << key;
    EXPECT_EQ(buffer.find('\0'), bytes.size()) << "a zero byte inside the output";
    EXPECT_EQ(buffer == bytes + after, key.empty()) << "key " << key;
    if (key == "m") {
      for (std::size_t i = 0; i < 127; ++i) EXPECT_LT(static_cast<unsigned char>(buffer[i]), 0x80);
    }
    ASSERT_EQ(dll().Cryptogram(buffer.data(), key.c_str()), 0);
    EXPECT_EQ(buffer, bytes + after) << "key " << key;
  }
}

// tarn.dll enciphers on the fastest path the processor supports, as the library's own choice
// (linked here too) decides from CPUID. On each processor model of the guest tier that must be
// the path for the model's best instruction set: AVX2 with AVX2, else SSE2. A DLL that took the
// AVX2 path on a model without it would fault in the tests of this program.
TEST(Cryptogram, PathIsTheOneForTheProcessorModel) {
  const std::string best = expected_instruction_set();
  if (best.empty()) GTEST_SKIP() << "TARN_EXPECT_CPU names no processor model for this run";
  const std::map<std::string, std::string> path_for = {
      {"avx2", "avx2"}, {"ssse3", "sse2"}, {"sse2", "sse2"}};
  auto chosen = cipher::Path::scalar;
  for (auto path : cipher::kAllPaths) {
    if (cipher::path_supported(path)) chosen = path;
  }
  ASSERT_TRUE(path_for.contains(best)) << best;
  EXPECT_EQ(cipher::path_name(chosen), path_for.at(best));
}

class GetQzDbUser : public testing::Test {
 protected:
  ScratchDirectory scratch;
  char user[100] = "untouched";
  char password[100] = "untouched";
};

TEST_F(GetQzDbUser, MissingFileLeavesBuffersUntouched) {
  EXPECT_EQ(dll().GetQzDbUser(user, password), -1);
  EXPECT_STREQ(user, "untouched");
  EXPECT_STREQ(password, "untouched");
}

TEST_F(GetQzDbUser, ReadsAWellFormedFile) {
  write_file("qzon.id", credential_file("dbo_reader", "m!x\xe9"));
  ASSERT_EQ(dll().GetQzDbUser(user, password), 0);
  EXPECT_STREQ(user, "dbo_reader");
  EXPECT_STREQ(password, "m!x\xe9");
}

TEST_F(GetQzDbUser, FileHeldWithoutReadSharingCannotBeOpened) {
  write_file("qzon.id", credential_file("u", "p"));
  HANDLE held = CreateFileA("qzon.id", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(dll().GetQzDbUser(user, password), -1);
  CloseHandle(held);
  EXPECT_STREQ(user, "untouched");
  EXPECT_EQ(dll().GetQzDbUser(user, password), 0);
  EXPECT_STREQ(user, "u");
}

TEST_F(GetQzDbUser, FileOpenForWritingElsewhereIsStillRead) {
  write_file("qzon.id", credential_file("u", "p"));
  HANDLE writer = CreateFileA("qzon.id", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(dll().GetQzDbUser(user, password), 0);
  CloseHandle(writer);
  EXPECT_STREQ(password, "p");
}

TEST_F(GetQzDbUser, DirectoryOfThatNameIsNoFile) {
  ASSERT_TRUE(CreateDirectoryA("qzon.id", nullptr));
  EXPECT_EQ(dll().GetQzDbUser(user, password), -1);
  EXPECT_STREQ(user, "untouched");
}

TEST_F(GetQzDbUser, LargeFileReadsOnlyItsFields) {
  write_file("qzon.id", credential_file("big", "file") + std::string(8 << 20, 'x'));
  ASSERT_EQ(dll().GetQzDbUser(user, password), 0);
  EXPECT_STREQ(user, "big");
  EXPECT_STREQ(password, "file");
}

TEST_F(GetQzDbUser, EmptyFileGivesEmptyStrings) {
  write_file("qzon.id", "");
  ASSERT_EQ(dll().GetQzDbUser(user, password), 0);
  EXPECT_STREQ(user, "");
  EXPECT_STREQ(password, "");
}

}  // namespace
}  // namespace tarn::wine
