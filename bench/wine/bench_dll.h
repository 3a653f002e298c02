// The Wine benchmarks' common start: the tarn.dll named first on the command line, loaded.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace tarn::bench {

// Loads the DLL at argv[1] (a Unix path is reached through Wine's Z: drive). Prints the usage,
// `arguments` naming what follows the DLL, or why the DLL did not load, and returns null.
inline HMODULE load_dll(int argc, char** argv, const char* arguments) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH_TO_TARN_DLL %s\n", argv[0], arguments);
    return nullptr;
  }
  std::string dll = argv[1];
  if (!dll.empty() && dll[0] == '/') dll = "Z:" + dll;
  HMODULE library = LoadLibraryA(dll.c_str());
  if (library == nullptr) std::fprintf(stderr, "cannot load %s\n", dll.c_str());
  return library;
}

// The export `name` of `library` as a pointer of the export's own type.
template <typename Function>
Function bind(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace tarn::bench
