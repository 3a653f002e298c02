#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "base64/codec.h"
#include "support/base64_oracle.h"
#include "support/base64_vectors.h"
#include "wine/tarn_dll.h"

namespace tarn::wine {
namespace {

std::string encoded(const std::string& bytes, int target_size) {
  std::string text(static_cast<std::size_t>(target_size) + 4, '#');
  const int written =
      dll().Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                         static_cast<int32_t>(bytes.size()), text.data(), target_size);
  EXPECT_GE(written, 0);
  return text.substr(0, static_cast<std::size_t>(written < 0 ? 0 : written));
}

TEST(Base64, Rfc4648VectorsBothWays) {
  for (const auto& [plain, text] : vectors::kRfc4648) {
    EXPECT_EQ(encoded(std::string(plain), static_cast<int>(text.size())), text);
    unsigned char bytes[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(dll().Base64Decode(text.data(), static_cast<int32_t>(text.size()), bytes, 7),
              static_cast<int>(plain.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), plain.size()), plain);
    for (std::size_t i = plain.size(); i < 7; ++i) EXPECT_EQ(bytes[i], 0) << text;
    EXPECT_EQ(bytes[7], 0xEE);
  }
}

TEST(Base64, SharedDecodeCases) {
  for (const auto& c : vectors::kDecodeCases) {
    const auto room = static_cast<std::size_t>(c.room);
    std::string target(room + 8, '\xA5');
    EXPECT_EQ(dll().Base64Decode(c.text.data(), static_cast<int32_t>(c.text.size()),
                                 reinterpret_cast<unsigned char*>(target.data()), c.room),
              c.result)
        << c.text;
    std::string want(c.written);
    want.resize(room, c.result >= 0 ? '\0' : '\xA5');
    want.resize(room + 8, '\xA5');
    EXPECT_EQ(target, want) << c.text;
  }
}

TEST(Base64, ResultCodesOfTheExports) {
  unsigned char bytes[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(dll().Base64Decode("Zm9v Zg==", 9, bytes, 8), -1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "foo\x09");
  EXPECT_EQ(dll().Base64Decode("Zm9vYmFy", 8, bytes, 5), -2);
  EXPECT_EQ(dll().Base64Decode("Zg==ignored", 11, bytes, 2), 1);
  char text[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(dll().Base64Encode(reinterpret_cast<const unsigned char*>("ab"), 2, text, 3), -2);
  EXPECT_EQ(text[0], '#');
  EXPECT_EQ(dll().Base64Encode(nullptr, 0, text, 4), 0);
  EXPECT_EQ(std::string(text, 4), std::string(4, '\0'));
}

// tarn.dll codes on the path the library's own choice (linked here too) takes from CPUID. On
// each processor model of the guest tier that must be the path for the model's best
// instruction set: AVX2 with AVX2, SSSE3 without it, scalar with SSE2 alone. The megabytes
// below then run through that path of the DLL.
TEST(Base64, PathIsTheOneForTheProcessorModel) {
  const std::string best = expected_instruction_set();
  if (best.empty()) GTEST_SKIP() << "TARN_EXPECT_CPU names no processor model for this run";
  const std::map<std::string, std::string> path_for = {
      {"avx2", "avx2"}, {"ssse3", "ssse3"}, {"sse2", "scalar"}};
  ASSERT_TRUE(path_for.contains(best)) << best;
  EXPECT_EQ(base64::path_name(base64::chosen_path()), path_for.at(best));
}

TEST(Base64, MegabytesOfRandomBytesRoundTrip) {
  std::mt19937 random(1);
  for (std::size_t n : {std::size_t{3} << 20, (std::size_t{2} << 20) + 1}) {
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes) b = static_cast<unsigned char>(random());
    std::string text((n + 2) / 3 * 4 + 1, '#');
    ASSERT_EQ(dll().Base64Encode(bytes.data(), static_cast<int32_t>(n), text.data(),
                                 static_cast<int32_t>(text.size())),
              static_cast<int>(text.size() - 1));
    EXPECT_EQ(text.back(), '\0');
    std::vector<unsigned char> back(n + 3, 0xEE);
    ASSERT_EQ(dll().Base64Decode(text.data(), static_cast<int32_t>(text.size() - 1), back.data(),
                                 static_cast<int32_t>(n)),
              static_cast<int>(n));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin()));
    EXPECT_EQ(back[n], 0xEE);
  }
}

// The DLL's own choice of path against the plain rules, on texts long enough for every block
// size of every path (up to groups of four 64-character blocks), with an unusual character at
// every position and targets that end before, at and after the result, at any alignment.
TEST(Base64, EveryPositionOfEveryBlockMatchesThePlainRules) {
  std::mt19937 random(4);
  std::vector<std::uint8_t> bytes(270);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  const std::string clean = oracle::encode(bytes);  // 360 characters
  constexpr std::uint8_t kSentinel = 0xA5;
  std::vector<std::uint8_t> target;
  for (char unusual : {'=', '!', '\0', '\n', '\x80', '\xff'}) {
    for (std::size_t at = 0; at <= clean.size(); ++at) {
      std::string text = clean;
      if (at < text.size()) text[at] = unusual;
      const std::size_t offset = at % 7;
      for (std::size_t room : {191, 269, 270, 271}) {
        target.assign(offset + room + 8, kSentinel);
        const int result = dll().Base64Decode(text.data(), static_cast<int32_t>(text.size()),
                                              target.data() + offset, static_cast<int32_t>(room));
        oracle::Decoded want = oracle::decode(text, std::vector<std::uint8_t>(room, kSentinel));
        ASSERT_EQ(result, want.result) << "at " << at << " room " << room;
        want.target.resize(room + 8, kSentinel);
        ASSERT_TRUE(std::equal(want.target.begin(), want.target.end(), target.begin() + offset))
            << "at " << at << " room " << room;
      }
    }
  }
}

TEST(Base64, EveryLengthEncodesAndDecodesLikeThePlainRules) {
  std::mt19937 random(8);
  for (std::size_t n = 0; n <= 420; ++n) {
    std::vector<std::uint8_t> bytes(n + 3);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const std::size_t offset = n % 5;
    const std::vector<std::uint8_t> plain(bytes.begin() + offset, bytes.begin() + offset + n);
    const std::string want = oracle::encode(plain);
    for (std::size_t extra : {0, 1, 9}) {
      std::string text(want.size() + extra + 4, '#');
      ASSERT_EQ(dll().Base64Encode(bytes.data() + offset, static_cast<int32_t>(n), text.data(),
                                   static_cast<int32_t>(want.size() + extra)),
                static_cast<int>(want.size()));
      EXPECT_EQ(text, want + std::string(extra, '\0') + "####") << n;
    }
    std::vector<std::uint8_t> back(n + 4, 0xEE);
    ASSERT_EQ(dll().Base64Decode(want.data(), static_cast<int32_t>(want.size()), back.data(),
                                 static_cast<int32_t>(n + 1)),
              static_cast<int>(n));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), back.begin())) << n;
    EXPECT_EQ(back[n], 0);
    EXPECT_EQ(back[n + 1], 0xEE);
  }
}

}  // namespace
}  // namespace tarn::wine
