#include "credentials/win32_credential_file.h"

#include <windows.h>

#include "common/win32_handle.h"

namespace tarn::credentials {

std::optional<common::SecretString> Win32CredentialFile::read_prefix(std::size_t max_bytes) {
  // Others may go on reading and writing the file while we hold it, but not delete it. The
  // handle is inheritable, as it always was.
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // The name is ASCII, so the UTF-16 call opens what the ANSI one did.
  const common::FileHandle file(CreateFileW(L"qzon.id", GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, &security,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;

  common::SecretString bytes;
  bytes.resize(max_bytes);
  std::size_t filled = 0;
  while (filled < max_bytes) {
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + filled, static_cast<DWORD>(max_bytes - filled), &got,
                  nullptr)) {
      return std::nullopt;
    }
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace tarn::credentials
