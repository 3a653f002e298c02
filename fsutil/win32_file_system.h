// The Win32 adapter of the ANSI path operations: the "A" calls (win32_path_adapter.h), with the
// handle operations of win32_nodes.h.
#pragma once

#include "fsutil/file_system.h"

namespace tarn::fsutil {

// The adapter holds no state, so every call on every thread can share this one.
FileSystem& win32_file_system();

}  // namespace tarn::fsutil
