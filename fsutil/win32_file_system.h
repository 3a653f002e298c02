// The Win32 adapter of the path operations: the "W" calls, which also take the long "\\?\"
// forms, the code page conversions of the file calls, and the handle operations of
// win32_nodes.h. tarn.dll and tarnw.dll both use it; neither imports an "A" file call.
#pragma once

#include "fsutil/file_system.h"

namespace tarn::fsutil {

// The adapter holds no state, so every call on every thread can share this one.
FileSystem& win32_file_system();

}  // namespace tarn::fsutil
