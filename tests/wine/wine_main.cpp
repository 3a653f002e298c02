// Entry point of every Wine test program: the first argument left after GoogleTest's own is the
// path of the tarn.dll (or tarnw.dll) to load.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "wine/share_volume.h"
#include "wine/tarn_dll.h"
#include "wine/tarnw_dll.h"

namespace tarn::wine {
namespace {

HMODULE loaded = nullptr;
Exports exports{};
WideExports wide_exports{};

template <class Function>
void bind(Function& slot, const char* name) {
  slot = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name)));
}

}  // namespace

HMODULE library() { return loaded; }
const Exports& dll() { return exports; }
const WideExports& wide_dll() { return wide_exports; }

ScratchDirectory::ScratchDirectory() {
  char buffer[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, buffer);
  previous_ = buffer;
  GetTempPathA(MAX_PATH, buffer);
  // A run on the share-like volume works inside its mount.
  const std::string parent = share_volume().empty() ? std::string(buffer) : share_mount();
  // CTest runs several test programs at once in one temporary folder. A name is taken by
  // creating the directory itself, which fails when it exists, so two programs never share one
  // (a temporary file's name, deleted and then made a directory, could be taken in between).
  const std::string stem = parent + "trn" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(GetTickCount()) + "-";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    path_ = stem + std::to_string(attempt);
    if (CreateDirectoryA(path_.c_str(), nullptr)) break;
  }
  SetCurrentDirectoryA(path_.c_str());
}

ScratchDirectory::~ScratchDirectory() {
  SetCurrentDirectoryA(previous_.c_str());
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& content) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
}

std::string module_path(HMODULE module) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(module, path, MAX_PATH);
  return path;
}

bool same_path(const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
         CSTR_EQUAL;
}

bool run_child_test(const std::string& program, const std::string& filter,
                    const std::string& folder, const char* variable, const std::string& report) {
  SetEnvironmentVariableA(variable, report.c_str());
  std::string command =
      "\"" + program + "\" --gtest_filter=" + filter + " \"" + module_path(library()) + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      folder.c_str(), &startup, &process);
  SetEnvironmentVariableA(variable, nullptr);
  if (!started) return false;
  WaitForSingleObject(process.hProcess, 60000);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return true;
}

std::string expected_instruction_set() {
  const char* value = std::getenv("TARN_EXPECT_CPU");
  return value == nullptr ? std::string() : std::string(value);
}

namespace {

struct WindowSearch {
  const char* class_name;
  std::vector<HWND> found;
};

// EnumWindows callback: a named CALLBACK function, since a lambda would have the default
// calling convention, which on 32-bit Windows is not the stdcall the system calls with.
BOOL CALLBACK collect_window(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<WindowSearch*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  if (process == GetCurrentProcessId() && IsWindowVisible(window) &&
      std::string(name) == search.class_name) {
    search.found.push_back(window);
  }
  return TRUE;
}

}  // namespace

std::vector<HWND> windows_of_class(const char* class_name) {
  WindowSearch search{class_name, {}};
  EnumWindows(collect_window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> wait_for_help_viewer() {
  const DWORD start = GetTickCount();
  std::vector<HWND> viewers;
  while (viewers.empty() && GetTickCount() - start < 10000) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    viewers = windows_of_class("HH Parent");
    if (viewers.empty()) Sleep(20);
  }
  return viewers;
}

}  // namespace tarn::wine

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new tarn::wine::ShareVolumeEnvironment);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s [gtest options] PATH_TO_TARN_OR_TARNW_DLL\n", argv[0]);
    return 2;
  }
  std::string path = argv[1];
  if (!path.empty() && path[0] == '/') path = "Z:" + path;  // a Unix path from the build
  using tarn::wine::loaded;
  loaded = LoadLibraryA(path.c_str());
  if (loaded == nullptr) {
    std::fprintf(stderr, "cannot load %s (error %lu)\n", path.c_str(), GetLastError());
    return 2;
  }
  auto& e = tarn::wine::exports;
  using tarn::wine::bind;
  bind(e.Base64Decode, "Base64Decode");
  bind(e.Base64Encode, "Base64Encode");
  bind(e.CreateDir, "CreateDir");
  bind(e.Cryptogram, "Cryptogram");
  bind(e.DelDir, "DelDir");
  bind(e.DelFile, "DelFile");
  bind(e.GetDirFiles, "GetDirFiles");
  bind(e.GetQzDbUser, "GetQzDbUser");
  bind(e.Processor, "Processor");
  bind(e.chmOpen, "chmOpen");
  auto& w = tarn::wine::wide_exports;
  bind(w.CreateDirW, "CreateDirW");
  bind(w.DelDirW, "DelDirW");
  bind(w.DelFileW, "DelFileW");
  bind(w.GetDirFilesW, "GetDirFilesW");
  bind(w.chmOpenW, "chmOpenW");
  bind(w.CountDirFilesW, "CountDirFilesW");
  bind(w.GetLastFailureW, "GetLastFailureW");
  return RUN_ALL_TESTS();
}
