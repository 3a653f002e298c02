/*
 * Starts tarn.exe as a child process and waits for it to finish, with its standard input, output
 * and error redirected through three files, then returns its exit code and the contents of the
 * output files. tool_path finds the program and widened converts ANSI text for the wide command
 * line. read_file collects what the tool wrote. entries lists the current directory, so tests can
 * check which files the tool left there.
 */
#include "wine/tool_runner.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "wine/tarn_dll.h"

namespace tarn::wine {

std::string tool_path() {
  const char* path = std::getenv("TARN_TOOL");
  std::string tool = path ? path : "tarn.exe";
  // A Unix absolute path is reached through Wine's drive Z:, so "/build/tarn.exe" becomes
  // "Z:/build/tarn.exe".
  if (!tool.empty() && tool[0] == '/') tool.insert(0, "Z:");
  return tool;
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::wstring widened(const std::string& ansi) {
  std::wstring wide(ansi.size(), L'\0');
  // One ANSI byte gives at most one UTF-16 unit, so a buffer of the byte count is enough; the
  // string is then cut to the count written, which is zero when the conversion fails.
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(),
                          static_cast<int>(wide.size()))));
  return wide;
}

ToolRun run_tool_wide(const std::wstring& arguments, const std::string& input, HANDLE console) {
  // Beside the scratch directory, so that they never show among its entries.
  char directory[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, directory);
  // The scratch path plus a suffix, for example C:\tmp\abc becomes C:\tmp\abc.stdin, a sibling of
  // the directory.
  const std::string in_path = std::string(directory) + ".stdin";
  const std::string out_path = std::string(directory) + ".stdout";
  const std::string err_path = std::string(directory) + ".stderr";
  write_file(in_path, input);
  // Inheritable, since CreateProcessW passes TRUE for inheritance and the child needs these
  // handles as its standard streams.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in = CreateFileA(in_path.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING,
                          0, nullptr);
  HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, 0, nullptr);
  HANDLE err = CreateFileA(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = console ? console : in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::wstring command = L"\"" + widened(tool_path()) + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  // ~0u remains the exit code when the process cannot be started.
  ToolRun run{~0u, {}, {}};
  // Without console input the tool runs detached: a console made for it would be served by a
  // process that inherits these handles and may outlive it, holding the files open.
  const DWORD flags = console ? 0 : DETACHED_PROCESS;
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // Our copies are closed before the files are read and deleted.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  run.output = read_file(out_path);
  run.errors = read_file(err_path);
  DeleteFileA(in_path.c_str());
  DeleteFileA(out_path.c_str());
  DeleteFileA(err_path.c_str());
  return run;
}

ToolRun run_tool(const std::string& arguments, const std::string& input, HANDLE console) {
  return run_tool_wide(widened(arguments), input, console);
}

std::vector<std::string> entries() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace tarn::wine
