// The cipher's path chooser, defined in choose.cpp. cryptogram.cpp reads it inline, so that
// cryptogram() without a path pays one load for the choice, not a call.
#pragma once

#include <iterator>

#include "cipher/cryptogram.h"
#include "common/cpu.h"

namespace tarn::cipher {

extern constinit const common::Chooser<Path, std::size(kAllPaths)> kPathChooser;

}  // namespace tarn::cipher
