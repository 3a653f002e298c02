// The codec's path chooser, defined in choose.cpp. codec.cpp reads it inline, so that the
// functions without a path argument pay one load for the choice, not a call.
#pragma once

#include <iterator>

#include "base64/codec.h"
#include "common/cpu.h"

namespace tarn::base64 {

extern constinit const common::Chooser<Path, std::size(kAllPaths)> kPathChooser;

}  // namespace tarn::base64
