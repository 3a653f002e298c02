#include "fsutil/win32/failure_path.h"

#include <memory>
#include <new>

#include "common/last_failure.h"
#include "path/path.h"

namespace tarn::fsutil {
namespace {

namespace last_failure = common::last_failure;

// Notes the failure at the path of `node`, joined with `name` when one is given.
// Without room or a path for the node, the error is noted with what is known.
void note_at(HANDLE node, std::u16string_view name, DWORD error) {
  constexpr DWORD kRoom = 32768;
  const std::unique_ptr<wchar_t[]> room(new (std::nothrow) wchar_t[kRoom + 1 + name.size()]);
  DWORD length = 0;
  if (room) {
    length = GetFinalPathNameByHandleW(node, room.get(), kRoom, FILE_NAME_NORMALIZED);
    if (length >= kRoom) length = 0;
  }
  auto* units = reinterpret_cast<char16_t*>(room.get());
  if (length != 0 && !name.empty()) {
    if (!path::ends_with_backslash({units, length})) units[length++] = u'\\';
    for (const char16_t unit : name) units[length++] = unit;
  }
  last_failure::note_failure(length == 0 ? name : std::u16string_view(units, length), error);
}

}  // namespace

void note_failure_at_path(std::u16string_view path) noexcept {
  const DWORD error = GetLastError();
  last_failure::note_failure(path, error);
  SetLastError(error);
}

void note_failure_at_node(HANDLE node) noexcept {
  const DWORD error = GetLastError();
  note_at(node, {}, error);
  SetLastError(error);
}

void note_failure_opening(HANDLE parent, std::u16string_view name) noexcept {
  const DWORD error = GetLastError();
  note_at(parent, name, error);
  SetLastError(error);
}

}  // namespace tarn::fsutil
