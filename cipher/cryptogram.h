// The in-place text cipher shared by the Cryptogram export and the credential reader.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarn::cipher {

// Enciphers or deciphers the zero-terminated `text` in place with the first byte of `key`.
// Every byte other than the key byte is XORed with it; the key byte itself is kept, so no
// output byte is ever zero and a second call with the same key restores the text. The key is
// read once, before any text byte changes, and not at all for an empty text, so a key that
// points into `text` behaves like a copy of itself. One pass finds the end and transforms,
// on the fastest path the processor supports.
void cryptogram(char* text, const char* key);

// The same on a given path, for tests and benchmarks; the processor must support it. avx512
// (F and BW) is carried by 64-bit builds only.
enum class Path : std::uint8_t { scalar, sse2, avx2, avx512 };
inline constexpr Path kAllPaths[] = {Path::scalar, Path::sse2, Path::avx2, Path::avx512};
bool path_supported(Path path);
// The path cryptogram() takes: the fastest one supported, chosen on first use and kept.
Path chosen_path();
std::string_view path_name(Path path);
void cryptogram(char* text, const char* key, Path path);

}  // namespace tarn::cipher
