#include "fsutil/win32/failure_path.h"

#include <memory>
#include <new>

#include "common/last_failure.h"

namespace tarn::fsutil {
namespace {

namespace last_failure = common::last_failure;

// Notes the failure at the path of `node`, followed by a backslash and `name` when one is given.
// Without room or a path for the node, the error is noted with what is known.
void note_at_node(HANDLE node, std::u16string_view name, DWORD error) {
  constexpr DWORD kRoom = 32768;
  const std::unique_ptr<wchar_t[]> path(new (std::nothrow) wchar_t[kRoom + 1 + name.size()]);
  DWORD length = 0;
  if (path) {
    length = GetFinalPathNameByHandleW(node, path.get(), kRoom, FILE_NAME_NORMALIZED);
    if (length >= kRoom) length = 0;
  }
  if (length != 0 && !name.empty()) {
    if (path[length - 1] != L'\\') path[length++] = L'\\';
    for (const char16_t unit : name) path[length++] = static_cast<wchar_t>(unit);
  }
  const auto* units = reinterpret_cast<const char16_t*>(path.get());
  last_failure::note_failure(length == 0 ? name : std::u16string_view(units, length), error);
}

}  // namespace

void note_failure_at(std::u16string_view path) noexcept {
  const DWORD error = GetLastError();
  last_failure::note_failure(path, error);
  SetLastError(error);
}

void note_failure_of(HANDLE node) noexcept {
  const DWORD error = GetLastError();
  note_at_node(node, {}, error);
  SetLastError(error);
}

void note_failure_in(HANDLE parent, std::u16string_view name) noexcept {
  const DWORD error = GetLastError();
  note_at_node(parent, name, error);
  SetLastError(error);
}

}  // namespace tarn::fsutil
