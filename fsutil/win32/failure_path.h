// Notes, for tarnw.dll's GetLastFailureW, where a Win32 call of the file-system adapters failed:
// the path it worked on and the thread's last error, which each of these reads first and leaves
// as it was. One call at each failure point of the adapters.
#pragma once

#include <windows.h>

#include <string_view>

namespace tarn::fsutil {

// The failure of a call by path, noted at `path` as the call was given it.
void note_failure_at_path(std::u16string_view path) noexcept;
// The failure of a call through the handle `node`, noted at the path behind that handle.
void note_failure_at_node(HANDLE node) noexcept;
// The failure of opening `name` relative to the directory handle `parent`, noted at the path
// behind `parent` joined with `name`.
void note_failure_opening(HANDLE parent, std::u16string_view name) noexcept;

// note_failure_at_node(node), then false: for a failure point that returns false.
inline bool failed_at_node(HANDLE node) noexcept {
  note_failure_at_node(node);
  return false;
}

}  // namespace tarn::fsutil
