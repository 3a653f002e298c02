// A library named crypt32.dll with the two DPAPI entries, as someone would plant it beside a
// program or in its current directory to read every secret the program unprotects. When it is
// loaded it leaves a file "planted-crypt32-loaded" beside itself, which the protected credential
// tests look for; its entries refuse everything.
// Lean: the full <windows.h> declares the real DPAPI entries, which this file defines anew.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    std::string marker(path);
    marker = marker.substr(0, marker.rfind('\\') + 1) + "planted-crypt32-loaded";
    const HANDLE file = CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  return TRUE;
}

extern "C" __declspec(dllexport) BOOL WINAPI
    CryptProtectData(void*, LPCWSTR, void*, void*, void*, DWORD, void*) {
  return FALSE;
}

extern "C" __declspec(dllexport) BOOL WINAPI
    CryptUnprotectData(void*, LPWSTR*, void*, void*, void*, DWORD, void*) {
  return FALSE;
}
