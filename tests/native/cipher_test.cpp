#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "cipher/cryptogram.h"

namespace tarn::cipher {
namespace {

std::string enciphered(std::string text, const char* key) {
  cryptogram(text.data(), key);
  return text;
}

TEST(Cryptogram, XorsEveryByteExceptTheKeyByte) {
  EXPECT_EQ(enciphered("abc", "a"), std::string("a\x03\x02"));
  EXPECT_EQ(enciphered("mmm", "m"), "mmm");
  EXPECT_EQ(enciphered("\x80\xff\x41", "\x01"), std::string("\x81\xfe\x40"));
}

TEST(Cryptogram, EmptyKeyLeavesTextAlone) { EXPECT_EQ(enciphered("secret", ""), "secret"); }

TEST(Cryptogram, EmptyTextNeverReadsTheKey) {
  char text[] = "";
  cryptogram(text, nullptr);
  EXPECT_EQ(text[0], '\0');
}

TEST(Cryptogram, OnlyTheFirstKeyByteCounts) {
  EXPECT_EQ(enciphered("password", "k"), enciphered("password", "kzzzzz"));
}

TEST(Cryptogram, SelfInverseKeepsLengthAndNeverWritesZero) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 70, '\0');
    for (char& c : text) c = static_cast<char>(1 + random() % 255);
    const char key[2] = {static_cast<char>(random() % 256), 0};
    const std::string once = enciphered(text, key);
    ASSERT_EQ(once.size(), text.size());
    ASSERT_EQ(once.find('\0'), std::string::npos);
    ASSERT_EQ(enciphered(once, key), text);
  }
}

TEST(Cryptogram, KeyInsideTheTextActsAsACopy) {
  char text[] = "abcabc";
  cryptogram(text, text + 1);  // key byte 'b', which the call itself leaves unchanged
  EXPECT_EQ(std::string(text), enciphered("abcabc", "b"));

  char first[] = "xyz";
  cryptogram(first, first);  // the key byte is the first text byte, read before it is used
  EXPECT_EQ(std::string(first), enciphered("xyz", "x"));
}

// Every path against the byte rule, at every start alignment and on both sides of the vector
// widths, with key bytes mixed in and guard bytes before the text and after the terminator that
// must stay as they were.
TEST(CryptogramPaths, MatchTheByteRuleAndStopAtTheTerminator) {
  std::mt19937 random(13);
  for (Path path : kAllPaths) {
    if (!path_supported(path)) continue;
    for (std::size_t length = 0; length <= 260; ++length) {
      for (std::size_t offset = 0; offset < 64; offset += (length < 140 ? 1 : 7)) {
        const char key_byte = static_cast<char>(random() % 2 ? 'k' : 1 + random() % 255);
        std::string text(length, '\0');
        for (char& c : text)
          c = random() % 5 == 0 ? key_byte : static_cast<char>(1 + random() % 255);
        std::string expected = text;
        for (char& c : expected) {
          if (c != key_byte) c = static_cast<char>(c ^ key_byte);
        }
        alignas(64) char buffer[448];
        std::memset(buffer, '\x5a', sizeof buffer);
        std::memcpy(buffer + offset, text.c_str(), length + 1);
        const char key[] = {key_byte, 'z', 0};
        cryptogram(buffer + offset, key, path);
        ASSERT_EQ(std::string(buffer + offset, length), expected)
            << path_name(path) << " length " << length << " offset " << offset;
        ASSERT_EQ(buffer[offset + length], '\0');
        ASSERT_EQ(std::string(buffer + offset + length + 1, 64), std::string(64, '\x5a'));
        ASSERT_EQ(std::string(buffer, offset), std::string(offset, '\x5a'));
      }
    }
  }
}

TEST(CryptogramPaths, KeyInsideALongTextActsAsACopy) {
  for (Path path : kAllPaths) {
    if (!path_supported(path)) continue;
    std::string text(200, 'q');
    text[77] = 'x';
    std::string expected = text;
    for (char& c : expected) {
      if (c != 'x') c = static_cast<char>(c ^ 'x');
    }
    cryptogram(text.data(), text.data() + 77, path);
    EXPECT_EQ(text, expected) << path_name(path);
  }
}

}  // namespace
}  // namespace tarn::cipher
