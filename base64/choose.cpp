// Which path runs: the fastest one the processor supports, decided on first use.
#include "base64/codec.h"
#include "common/cpu.h"

namespace tarn::base64 {
namespace {

constinit const cpu::Chooser kChooser({
    cpu::Option<Path>{Path::scalar, cpu::Feature::none},
    cpu::Option<Path>{Path::ssse3, cpu::Feature::ssse3},
    cpu::Option<Path>{Path::avx2, cpu::Feature::avx2},
    cpu::Option<Path>{Path::avx512, cpu::Feature::avx512},
});

}  // namespace

bool path_supported(Path path) { return kChooser.supported(path); }

Path chosen_path() { return kChooser.chosen(); }

std::string_view path_name(Path path) {
  switch (path) {
    case Path::scalar:
      return "scalar";
    case Path::ssse3:
      return "ssse3";
    case Path::avx2:
      return "avx2";
    case Path::avx512:
      return "avx512";
  }
  return "unknown";
}

}  // namespace tarn::base64
