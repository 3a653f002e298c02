// Points a loaded module's import of a kernel32 function at another function, as a test needs to
// hold a DLL call at a chosen moment or to change what a system call answers it.
#pragma once

#include <windows.h>

#include <cstring>

namespace tarn::wine {

// Points `module`'s import slot of kernel32's `function` at `to`, keeping what it held in `*from`
// when given. Does nothing where the module is not loaded or does not import the function.
inline void redirect_import(const char* module, const char* function, void* to, void** from) {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(module));
  if (base == nullptr || to == nullptr) return;
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), "kernel32.dll") != 0) {
      continue;
    }
    auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; name->u1.AddressOfData != 0; ++name, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
      DWORD protection = 0;
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection);
      if (from != nullptr) *from = reinterpret_cast<void*>(slot->u1.Function);
      slot->u1.Function = reinterpret_cast<decltype(slot->u1.Function)>(to);
      VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
    }
  }
}

// While it lives, tarn.dll's and tarnw.dll's GetProcAddress answers NULL for every name that
// starts with "wine_", as Wine does for programs where it is set to hide that it is Wine.
class HiddenWineNames {
 public:
  HiddenWineNames() {
    for (const char* module : {"tarn.dll", "tarnw.dll"}) {
      redirect_import(module, "GetProcAddress", reinterpret_cast<void*>(&answer), &saved_);
    }
  }
  HiddenWineNames(const HiddenWineNames&) = delete;
  HiddenWineNames& operator=(const HiddenWineNames&) = delete;
  ~HiddenWineNames() {
    for (const char* module : {"tarn.dll", "tarnw.dll"}) {
      redirect_import(module, "GetProcAddress", saved_, nullptr);
    }
  }

 private:
  static FARPROC WINAPI answer(HMODULE module, LPCSTR name) {
    // A name given by ordinal is a small number, not a string.
    if (reinterpret_cast<ULONG_PTR>(name) > 0xFFFF && std::strncmp(name, "wine_", 5) == 0) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    return GetProcAddress(module, name);
  }
  void* saved_ = nullptr;
};

}  // namespace tarn::wine
