// Which path runs: the fastest one the processor supports, decided on first use.
#include "cipher/chooser.h"

namespace tarn::cipher {

constinit const cpu::Chooser<CipherPath, std::size(kAllCipherPaths)> kCipherPathChooser({
    cpu::Option<CipherPath>{CipherPath::scalar, cpu::Feature::none},
    cpu::Option<CipherPath>{CipherPath::sse2, cpu::Feature::sse2},
    cpu::Option<CipherPath>{CipherPath::avx2, cpu::Feature::avx2},
    cpu::Option<CipherPath>{CipherPath::avx512, cpu::Feature::avx512},
});

bool cipher_path_supported(CipherPath path) { return kCipherPathChooser.supported(path); }

CipherPath chosen_cipher_path() { return kCipherPathChooser.chosen(); }

const char* cipher_path_name(CipherPath path) {
  switch (path) {
    case CipherPath::scalar:
      return "scalar";
    case CipherPath::sse2:
      return "sse2";
    case CipherPath::avx2:
      return "avx2";
    case CipherPath::avx512:
      return "avx512";
  }
  return "unknown";
}

}  // namespace tarn::cipher
