// The cipher's entry points: the path is chosen once (choose.cpp) and each call goes to its loop
// (scalar.cpp, arch/).
#include "cipher/cryptogram.h"

#include "cipher/chooser.h"
#include "cipher/kernels.h"

namespace tarn::cipher {

void cryptogram(char* text, const char* key, Path path) {
  auto* bytes = reinterpret_cast<unsigned char*>(text);
  if (*bytes == 0) return;
  const auto key_byte = static_cast<unsigned char>(*key);
  switch (path) {
#if defined(TARN_AVX512)
    case Path::avx512:
      return cryptogram_avx512(bytes, key_byte);
#endif
    case Path::avx2:
      return cryptogram_avx2(bytes, key_byte);
    case Path::sse2:
      return cryptogram_sse2(bytes, key_byte);
    default:  // scalar, and avx512 where the build carries no such code (never supported)
      return cryptogram_scalar(bytes, key_byte);
  }
}

void cryptogram(char* text, const char* key) { cryptogram(text, key, kPathChooser.chosen()); }

}  // namespace tarn::cipher
