#include "credentials/win32_data_protection.h"

#include <windows.h>
// After <windows.h>, which it needs.
#include <wincrypt.h>

#include <string>

namespace tarn::credentials {
namespace {

using ProtectEntry = BOOL(WINAPI*)(DATA_BLOB* plain, LPCWSTR description, DATA_BLOB* entropy,
                                   PVOID reserved, CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags,
                                   DATA_BLOB* protected_blob);
using UnprotectEntry = BOOL(WINAPI*)(DATA_BLOB* protected_blob, LPWSTR* description,
                                     DATA_BLOB* entropy, PVOID reserved,
                                     CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags,
                                     DATA_BLOB* plain);

struct Crypt32 {
  ProtectEntry protect = nullptr;
  UnprotectEntry unprotect = nullptr;
};

// crypt32.dll from the system directory only: a bare name would be searched for beside the
// application and perhaps in the current directory, where anyone may have put a file of that
// name. LOAD_LIBRARY_SEARCH_SYSTEM32 keeps crypt32's own dependencies there too. Systems without
// that flag refuse it; they get the full path, with the dependencies looked for beside it.
HMODULE load_crypt32() {
  if (const HMODULE module =
          LoadLibraryExW(L"crypt32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    return module;
  }
  if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(system, length) + L"\\crypt32.dll";
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <class Entry>
Entry entry(HMODULE module, const char* name) {
  return reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loaded and resolved by the first caller, under the runtime's guard of the static, and kept for
// the life of the process.
const Crypt32& crypt32() {
  static const Crypt32 functions = [] {
    Crypt32 found;
    if (const HMODULE module = load_crypt32()) {
      found.protect = entry<ProtectEntry>(module, "CryptProtectData");
      found.unprotect = entry<UnprotectEntry>(module, "CryptUnprotectData");
    }
    return found;
  }();
  return functions;
}

// A read-only view as DPAPI's argument type; DPAPI does not write through it.
DATA_BLOB as_blob(std::string_view bytes) {
  return {static_cast<DWORD>(bytes.size()),
          reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// An output buffer of DPAPI, allocated by it with LocalAlloc: wiped and freed exactly once.
class SystemBuffer {
 public:
  SystemBuffer() = default;
  SystemBuffer(const SystemBuffer&) = delete;
  SystemBuffer& operator=(const SystemBuffer&) = delete;
  ~SystemBuffer() {
    if (blob_.pbData == nullptr) return;
    SecureZeroMemory(blob_.pbData, blob_.cbData);
    LocalFree(blob_.pbData);
  }
  DATA_BLOB* get() { return &blob_; }
  std::string_view bytes() const {
    return {reinterpret_cast<const char*>(blob_.pbData), blob_.cbData};
  }

 private:
  DATA_BLOB blob_{};
};

// The library runs inside applications and services: DPAPI must never show a dialog.
constexpr DWORD kNoInterface = CRYPTPROTECT_UI_FORBIDDEN;

}  // namespace

bool Win32DataProtection::unprotect(std::string_view blob, std::string_view entropy,
                                    const PlainBytesUse& use) {
  const Crypt32& functions = crypt32();
  if (functions.unprotect == nullptr) return false;
  DATA_BLOB in = as_blob(blob);
  DATA_BLOB extra = as_blob(entropy);
  SystemBuffer plain;
  if (!functions.unprotect(&in, nullptr, &extra, nullptr, nullptr, kNoInterface, plain.get())) {
    return false;
  }
  use(plain.bytes());
  return true;
}

std::optional<std::string> Win32DataProtection::protect(std::string_view plain,
                                                        std::string_view entropy,
                                                        ProtectionScope scope, std::string& error) {
  const Crypt32& functions = crypt32();
  if (functions.protect == nullptr) {
    error = "crypt32.dll of the system directory cannot be loaded";
    return std::nullopt;
  }
  DATA_BLOB in = as_blob(plain);
  DATA_BLOB extra = as_blob(entropy);
  const DWORD flags =
      kNoInterface | (scope == ProtectionScope::machine ? CRYPTPROTECT_LOCAL_MACHINE : 0);
  SystemBuffer sealed;
  if (!functions.protect(&in, L"qzon.id", &extra, nullptr, nullptr, flags, sealed.get())) {
    error = "CryptProtectData failed with error " + std::to_string(GetLastError());
    return std::nullopt;
  }
  return std::string(sealed.bytes());
}

}  // namespace tarn::credentials
