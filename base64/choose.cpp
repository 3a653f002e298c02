// Which path runs: the fastest one the processor supports, decided on first use.
#include "base64/chooser.h"

namespace tarn::base64 {

constinit const common::Chooser<Path, std::size(kAllPaths)> kPathChooser({
    common::Option<Path>{Path::scalar, common::Feature::none, "scalar"},
    common::Option<Path>{Path::ssse3, common::Feature::ssse3, "ssse3"},
    common::Option<Path>{Path::avx2, common::Feature::avx2, "avx2"},
    common::Option<Path>{Path::avx512, common::Feature::avx512, "avx512"},
});

bool path_supported(Path path) { return kPathChooser.supported(path); }

Path chosen_path() { return kPathChooser.chosen(); }

std::string_view path_name(Path path) { return kPathChooser.name(path); }

}  // namespace tarn::base64
