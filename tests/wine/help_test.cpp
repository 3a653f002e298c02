// chmOpen loads the system's HTML Help engine only for action 1, through its registered path,
// and has it display a help file compiled for the test. The engine's HTML renderer is off in
// the test prefix, so the test checks what the engine does without it: the viewer's frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wine/tarn_dll.h"

namespace tarn::wine {
namespace {

const char* const kEngineKey = "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";

std::string registered_engine_path() {
  char path[MAX_PATH] = {};
  LONG size = sizeof path;
  if (RegQueryValueA(HKEY_CLASSES_ROOT, kEngineKey, path, &size) != ERROR_SUCCESS) return {};
  return path;
}

std::string help_file() { return std::string("Z:") + TARN_TEST_HELP_FILE; }

TEST(ChmOpen, OnlyActionOneLoadsTheRegisteredEngine) {
  ASSERT_EQ(GetModuleHandleA("hhctrl.ocx"), nullptr) << "the engine was loaded before the test";
  const std::string file = help_file();
  for (const int action : {0, 2, -1}) {
    EXPECT_EQ(dll().chmOpen(nullptr, file.c_str(), action, 0), 1) << action;
  }
  EXPECT_EQ(GetModuleHandleA("hhctrl.ocx"), nullptr) << "loaded for an action other than 1";

  EXPECT_EQ(dll().chmOpen(nullptr, file.c_str(), 1, 0), 1);
  const HMODULE engine = GetModuleHandleA("hhctrl.ocx");
  ASSERT_NE(engine, nullptr);
  const std::string registered = registered_engine_path();
  ASSERT_FALSE(registered.empty());
  EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, module_path(engine).c_str(), -1,
                           registered.c_str(), -1),
            CSTR_EQUAL)
      << module_path(engine) << " is not " << registered;
}

// Closes every viewer through the engine's own HH_CLOSE_ALL, if the engine is loaded.
void close_all_viewers() {
  using HtmlHelpEntry = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
  const HMODULE engine = GetModuleHandleA("hhctrl.ocx");
  if (engine == nullptr) return;
  const auto html_help = reinterpret_cast<HtmlHelpEntry>(
      reinterpret_cast<void*>(GetProcAddress(engine, MAKEINTRESOURCEA(14))));
  html_help(nullptr, nullptr, 0x12 /* HH_CLOSE_ALL */, 0);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

TEST(ChmOpen, DisplaysTheCompiledHelpFile) {
  close_all_viewers();
  ASSERT_TRUE(windows_of_class("HH Parent").empty());
  const std::string file = help_file();
  EXPECT_EQ(dll().chmOpen(nullptr, file.c_str(), 1, 0), 1);
  const auto viewers = wait_for_help_viewer();
  ASSERT_FALSE(viewers.empty()) << "no help window";
  char title[128] = {};
  GetWindowTextA(viewers.front(), title, sizeof title);
  EXPECT_STREQ(title, "tarn test help");
}

TEST(ChmOpen, MissingFileAndNullArgumentsStillReturnOne) {
  EXPECT_EQ(dll().chmOpen(nullptr, "C:\\no\\such\\help.chm", 1, 0), 1);
  EXPECT_EQ(dll().chmOpen(nullptr, nullptr, 1, 0), 1);
}

}  // namespace
}  // namespace tarn::wine
