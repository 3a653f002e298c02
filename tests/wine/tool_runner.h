// Runs tarn.exe, the tool built beside the DLL, from a Wine test and collects what it printed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tarn::wine {

struct ToolRun {
  DWORD exit_code;
  std::string output;
  std::string errors;
};

// The tool built beside the DLL, named by TARN_TOOL as a path of the build machine.
std::string tool_path();

// The bytes of the file at `path` (none when it cannot be read).
std::string read_file(const std::string& path);

// `ansi` in UTF-16, from the ANSI code page.
std::wstring widened(const std::string& ansi);

// Runs the tool with `arguments` (already quoted for the command line) and collects its
// standard output and error, which go through files, as does `input`, so nothing can block. A
// console input handle given as `console` is the standard input instead of `input`.
ToolRun run_tool_wide(const std::wstring& arguments, const std::string& input = "",
                      HANDLE console = nullptr);

// The same with the arguments in the ANSI code page, as a batch file would give them.
ToolRun run_tool(const std::string& arguments, const std::string& input = "",
                 HANDLE console = nullptr);

// The names in the current directory.
std::vector<std::string> entries();

}  // namespace tarn::wine
