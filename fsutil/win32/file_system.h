// The Win32 adapter of the file-system port (adapter.h), as the exports take it. tarn.dll
// and tarnw.dll both use it; neither imports an "A" file call.
#pragma once

#include "fsutil/file_system.h"

namespace tarn::fsutil {

// The adapter holds no state, so every call on every thread can share this one.
FileSystem& win32_file_system();

}  // namespace tarn::fsutil
