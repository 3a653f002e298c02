// Unix symbolic links for the Wine tests of the deletions: link_helper, a Linux program these
// tests start, makes them, swaps a directory for one atomically while a deletion runs, and removes
// what a Windows program under Wine would follow. The runs that CTest starts name
// TARN_EXPECT_LINK_HELPER, and there a missing helper fails the test: a security test that
// quietly skips proves nothing. A run by hand outside Wine skips.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "wine/fsutil_helpers.h"
#include "wine/share_volume.h"

namespace tarn::wine {

// Waits up to `seconds` for `done`.
template <class Condition>
bool wait_for(Condition done, int seconds = 30) {
  for (int waited = 0; waited < seconds * 100; ++waited) {
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

// The Unix path of a Windows path, through Wine's own converter; empty outside Wine.
inline std::string unix_path(const std::string& path) {
  using Converter = char*(CDECL*)(LPCWSTR);
  const auto convert = reinterpret_cast<Converter>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  char full[MAX_PATH];
  if (convert == nullptr || GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr) == 0) {
    return {};
  }
  std::wstring wide(full, full + std::char_traits<char>::length(full));
  char* converted = convert(wide.c_str());
  if (converted == nullptr) return {};
  std::string result = converted;
  HeapFree(GetProcessHeap(), 0, converted);
  return result;
}

// link_helper: named by TARN_LINK_HELPER (a Unix path), or found beside this program.
inline std::string helper_program() {
  if (const char* named = std::getenv("TARN_LINK_HELPER")) {
    std::string path = std::string("Z:") + named;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path = self;
  return path.substr(0, path.rfind('\\') + 1) + "link_helper";
}

// Starts link_helper with `arguments`. Wine gives no process handle to wait on for a Unix
// program, so callers wait for its effect. On the share-like volume the helper works in the
// served folder, as another user of the share would: paths into the mount (a watched one marked
// with a leading +, a link's target too) are given as the server sees them.
inline bool start_helper(const std::vector<std::string>& arguments) {
  std::string command = "link_helper";
  for (const std::string& argument : arguments) {
    const bool marked = !argument.empty() && argument[0] == '+';
    const std::string path = server_side(argument.substr(marked ? 1 : 0));
    command += " \"" + std::string(marked ? "+" : "") + path + "\"";
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::string program = helper_program();
  if (!CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  return true;
}

// The names and attributes of everything below `path`, to tell that nothing there changed.
inline std::vector<std::string> snapshot(const std::string& path) {
  std::vector<std::string> found;
  for (const std::string& name : entries(path + "\\*.*")) {
    const std::string entry = path + "\\" + name;
    found.push_back(name + ":" + std::to_string(GetFileAttributesA(entry.c_str())));
    if (is_directory(entry)) {
      for (const std::string& below : snapshot(entry)) found.push_back(name + "\\" + below);
    }
  }
  return found;
}

// Why link_helper cannot run here, or empty when it can.
inline std::string link_helper_missing() {
  if (unix_path(".").empty()) return "not under Wine";
  if (!exists(helper_program())) return helper_program() + " is missing";
  return {};
}

inline bool link_helper_expected() {
  const char* expected = std::getenv("TARN_EXPECT_LINK_HELPER");
  return expected != nullptr && *expected != '\0';
}

// Ends a test that needs link_helper where it cannot run: a failure where the run expects it.
#define NEED_LINK_HELPER()                                                                   \
  do {                                                                                       \
    if (const std::string missing = ::tarn::wine::link_helper_missing(); !missing.empty()) { \
      if (::tarn::wine::link_helper_expected()) FAIL() << "link_helper: " << missing;        \
      GTEST_SKIP() << missing;                                                               \
    }                                                                                        \
  } while (false)

}  // namespace tarn::wine
