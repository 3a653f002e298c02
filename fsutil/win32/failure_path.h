// Notes, for tarnw.dll's GetLastFailureW, where a Win32 call of the file-system adapters failed:
// the path it worked on and the thread's last error, which each of these reads first and leaves
// as it was. One call at each failure point of the adapters.
#pragma once

#include <windows.h>

#include <string_view>

namespace tarn::fsutil {

// The failure of a call on the path given.
void note_failure_at(std::u16string_view path) noexcept;
// The failure of a call through the handle `node`, at the node's path.
void note_failure_of(HANDLE node) noexcept;
// The failure of opening `name` relative to the directory handle `parent`.
void note_failure_in(HANDLE parent, std::u16string_view name) noexcept;

// note_failure_of(node), then false: for a failure point that returns false.
inline bool failed_at(HANDLE node) noexcept {
  note_failure_of(node);
  return false;
}

}  // namespace tarn::fsutil
