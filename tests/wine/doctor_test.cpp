// tarn.exe doctor under Wine, on a folder laid out as a deployment: this build's tarn.dll and
// tarnw.dll, an application of their bitness that imports a stand-in for the PowerBuilder
// runtime (pbvm190.dll), the tool itself as a program that is not PowerBuilder's, and a qzon.id
// protected with the tool, which the doctor opens as the DLL would.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "wine/tarn_dll.h"
#include "wine/tool_runner.h"

namespace tarn::wine {
namespace {

std::string folder_of(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class Doctor : public testing::Test {
 protected:
  ScratchDirectory scratch;

  void SetUp() override {
    const std::string dll = module_path(library());
    ASSERT_TRUE(CopyFileA(dll.c_str(), "tarn.dll", TRUE));
    ASSERT_TRUE(CopyFileA((folder_of(dll) + "\\tarnw.dll").c_str(), "tarnw.dll", TRUE));
    const char* given = std::getenv("TARN_DOCTOR_APP");
    ASSERT_NE(given, nullptr) << "TARN_DOCTOR_APP names the fixture application";
    // A path of the build machine, as TARN_TOOL is.
    const std::string app = given[0] == '/' ? "Z:" + std::string(given) : given;
    ASSERT_TRUE(CopyFileA(app.c_str(), "app.exe", TRUE));
    ASSERT_TRUE(CopyFileA((folder_of(app) + "\\pbvm190.dll").c_str(), "pbvm190.dll", TRUE));
    ASSERT_TRUE(CopyFileA(tool_path().c_str(), "helper.exe", TRUE));
    ASSERT_EQ(
        run_tool("credentials write --protect machine -u dbo -o qzon.id", "s3cret\n").exit_code,
        0u);
  }
  const std::string bits = sizeof(void*) == 8 ? "64-bit" : "32-bit";
};

TEST_F(Doctor, GoodFolderPassesAndProtectedFileOpensAsTheDllReadsIt) {
  const ToolRun run = run_tool("doctor");
  EXPECT_EQ(run.exit_code, 0u) << run.output << run.errors;
  EXPECT_TRUE(contains(
      run.output, "ok     app.exe: " + bits + " PowerBuilder program (imports pbvm190.dll)\r\n"))
      << run.output;
  EXPECT_TRUE(contains(run.output,
                       "note   helper.exe: " + bits + ", not a PowerBuilder program; not compared"))
      << run.output;
  EXPECT_TRUE(contains(run.output, "ok     tarn.dll: " + bits + ", version ")) << run.output;
  EXPECT_TRUE(contains(run.output, "ok     tarnw.dll: " + bits + ", version ")) << run.output;
  EXPECT_TRUE(contains(run.output, "ok     qzon.id: protected form, machine scope")) << run.output;
  EXPECT_TRUE(contains(run.output, "\r\nno faults\r\n")) << run.output;

  const ToolRun json = run_tool("doctor . --json");
  EXPECT_EQ(json.exit_code, 0u);
  EXPECT_TRUE(contains(json.output, "\"faults\": 0,")) << json.output;
}

TEST_F(Doctor, ChangedProtectedFileAndMissingDllAreFaults) {
  std::string changed = read_file("qzon.id");
  changed.back() ^= 1;
  write_file("qzon.id", changed);
  ASSERT_TRUE(DeleteFileA("tarn.dll"));
  const ToolRun run = run_tool("doctor");
  EXPECT_EQ(run.exit_code, 1u) << run.output;
  EXPECT_TRUE(contains(run.output, "FAULT  tarn.dll is missing: ship " +
                                       std::string(sizeof(void*) == 8 ? "win64" : "win32") +
                                       "/tarn.dll beside app.exe\r\n"))
      << run.output;
  EXPECT_TRUE(contains(run.output, "FAULT  qzon.id is of the protected form, machine scope"))
      << run.output;
  EXPECT_TRUE(contains(run.output,
                       "does not open for this machine and account: write it anew "
                       "here with 'tarn credentials write --protect machine'"))
      << run.output;
}

// The folder is listed in UTF-16: an application whose name no ANSI code page can hold (an emoji)
// is found, read and matched to the DLLs, shown with "?" where the code page has no form.
TEST_F(Doctor, ApplicationNamedOutsideTheAnsiCodePageIsExamined) {
  ASSERT_TRUE(MoveFileW(L"app.exe", L"orders\U0001F600.exe"));
  const ToolRun run = run_tool("doctor");
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  EXPECT_TRUE(contains(run.output, "ok     orders")) << run.output;
  EXPECT_TRUE(contains(run.output, ".exe: " + bits + " PowerBuilder program (imports pbvm190.dll)"))
      << run.output;
  EXPECT_FALSE(contains(run.output, "no program in this folder imports")) << run.output;
}

// A tarnw.dll the folder lacks, found in a folder of the PATH, is named with its path.
TEST_F(Doctor, CopyOnThePathIsNamed) {
  ASSERT_TRUE(CreateDirectoryA("elsewhere", nullptr));
  ASSERT_TRUE(MoveFileA("tarnw.dll", "elsewhere\\tarnw.dll"));
  char elsewhere[MAX_PATH];
  ASSERT_GT(GetFullPathNameA("elsewhere", MAX_PATH, elsewhere, nullptr), 0u);
  char previous[32767];
  const DWORD length = GetEnvironmentVariableA("PATH", previous, sizeof previous);
  ASSERT_TRUE(SetEnvironmentVariableA(
      "PATH", (std::string(elsewhere) + ";" + std::string(previous, length)).c_str()));
  const ToolRun run = run_tool("doctor");
  SetEnvironmentVariableA("PATH", std::string(previous, length).c_str());
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  EXPECT_TRUE(contains(run.output, "note   tarnw.dll is missing here, and " +
                                       std::string(elsewhere) +
                                       "\\tarnw.dll would be loaded instead"))
      << run.output;
}

// The loader searches the PATH in UTF-16, so a folder on it that no ANSI code page can name (an
// emoji) is searched too, and its copy is named, with "?" where the report's code page has none.
TEST_F(Doctor, CopyOnThePathInAFolderNamedOutsideTheAnsiCodePageIsNamed) {
  const std::wstring folder = L"\u0394\u03B5-\U0001F600";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(MoveFileW(L"tarnw.dll", (folder + L"\\tarnw.dll").c_str()));
  wchar_t elsewhere[MAX_PATH];
  ASSERT_GT(GetFullPathNameW(folder.c_str(), MAX_PATH, elsewhere, nullptr), 0u);
  static wchar_t previous[32767];
  const DWORD length = GetEnvironmentVariableW(L"PATH", previous, 32767);
  ASSERT_TRUE(SetEnvironmentVariableW(
      L"PATH", (std::wstring(elsewhere) + L";" + std::wstring(previous, length)).c_str()));
  const ToolRun run = run_tool("doctor");
  SetEnvironmentVariableW(L"PATH", std::wstring(previous, length).c_str());
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  EXPECT_TRUE(contains(run.output, "note   tarnw.dll is missing here, and ")) << run.output;
  EXPECT_TRUE(contains(run.output, "-?")) << run.output;
  EXPECT_TRUE(contains(run.output, "\\tarnw.dll would be loaded instead")) << run.output;
}

// The examined folder on the PATH, spelt in other letter case and with a final separator, is the
// folder itself and no other copy.
TEST_F(Doctor, ExaminedFolderOnThePathIsNoOtherCopy) {
  char here[MAX_PATH];
  ASSERT_GT(GetFullPathNameA(".", MAX_PATH, here, nullptr), 0u);
  std::string spelt = here;
  for (char& c : spelt) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  char previous[32767];
  const DWORD length = GetEnvironmentVariableA("PATH", previous, sizeof previous);
  ASSERT_TRUE(
      SetEnvironmentVariableA("PATH", (spelt + "\\;" + std::string(previous, length)).c_str()));
  const ToolRun run = run_tool("doctor");
  SetEnvironmentVariableA("PATH", std::string(previous, length).c_str());
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  EXPECT_FALSE(contains(run.output, "is on the PATH")) << run.output;
  EXPECT_FALSE(contains(run.output, "is loaded before")) << run.output;
}

}  // namespace
}  // namespace tarn::wine
