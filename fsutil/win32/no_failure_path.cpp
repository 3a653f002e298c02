// tarn.dll's failure notes: none. Its exports report by their result codes alone and nothing
// reads a record there, so the adapters' notes cost it nothing: no thread state, no allocation.
// tarnw.dll links failure_path.cpp instead.
#include "fsutil/win32/failure_path.h"

namespace tarn::fsutil {

void note_failure_at_path(std::u16string_view) noexcept {}
void note_failure_at_node(HANDLE) noexcept {}
void note_failure_opening(HANDLE, std::u16string_view) noexcept {}

}  // namespace tarn::fsutil
