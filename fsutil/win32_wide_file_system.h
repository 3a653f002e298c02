// The Win32 adapter of the UTF-16 path operations: the "W" calls (win32_path_adapter.h), which
// take the long "\\?\" forms, with the handle operations of win32_nodes.h. A file of its own, so
// that tarn.dll, which has no UTF-16 export, links none of it.
#pragma once

#include "fsutil/file_system.h"

namespace tarn::fsutil {

// The adapter holds no state, so every call on every thread can share this one.
WideFileSystem& win32_wide_file_system();

}  // namespace tarn::fsutil
