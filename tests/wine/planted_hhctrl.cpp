// A library named hhctrl.ocx with the engine's entry at ordinal 14, as someone would plant it
// beside a program or in its current directory. The help loader tests check that it is never
// the one loaded.
#include <windows.h>

extern "C" __declspec(dllexport) HWND WINAPI HtmlHelpA(HWND, LPCSTR, UINT, DWORD_PTR) {
  return nullptr;
}
