// Where chmOpen loads the help engine from: the registered path, expanded when it is stored with
// environment references as real systems store it, or else the system directory's copy, and
// never a planted hhctrl.ocx in the program's folder or the current directory. The loader keeps
// its library for the life of the process, so each case runs in a child process: this program,
// copied beside a planted library and started in a folder holding another.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "wine/tarn_dll.h"

namespace tarn::wine {
namespace {

const char* const kEngineKey = "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";
const char* const kReportVariable = "TARN_HELP_LOADER_REPORT";

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('\\')); }

std::string system_engine() {
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  return std::string(system) + "\\hhctrl.ocx";
}

// The child's part: open a help file once and report which hhctrl.ocx the process holds.
TEST(HelpLoaderChild, ReportsTheLoadedEngine) {
  const char* report = std::getenv(kReportVariable);
  if (report == nullptr) GTEST_SKIP() << "run by HelpLoader as its child";
  EXPECT_EQ(dll().chmOpen(nullptr, "C:\\no\\such\\help.chm", 1, 0), 1);
  const HMODULE engine = GetModuleHandleA("hhctrl.ocx");
  std::ofstream(report) << (engine == nullptr ? std::string("none") : module_path(engine));
}

// The engine's registration, saved, changed for a case and put back.
class Registration {
 public:
  Registration() {
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kEngineKey, 0, KEY_READ | KEY_WRITE, &key_) !=
        ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD size = sizeof data_;
    if (RegQueryValueExA(key_, "", nullptr, &type_, data_, &size) == ERROR_SUCCESS) {
      size_ = size;
    }
  }
  ~Registration() {
    if (key_ == nullptr) return;
    if (size_) {
      RegSetValueExA(key_, "", 0, type_, data_, *size_);
    } else {
      RegDeleteValueA(key_, "");
    }
    RegCloseKey(key_);
  }
  bool usable() const { return key_ != nullptr; }
  void set(DWORD type, const std::string& value) {
    RegSetValueExA(key_, "", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  }
  void remove() { RegDeleteValueA(key_, ""); }

 private:
  HKEY key_ = nullptr;
  DWORD type_ = REG_SZ;
  BYTE data_[1024] = {};
  std::optional<DWORD> size_;
};

class HelpLoader : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(registration.usable()) << "no engine registration to work with";
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    base = std::string(temp) + "tarn-help-loader-" + std::to_string(GetCurrentProcessId());
    app = base + "\\app";
    cwd = base + "\\cwd";
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA(app.c_str(), nullptr);
    CreateDirectoryA(cwd.c_str(), nullptr);
    const std::string self = module_path(nullptr);
    const std::string planted = folder_of(self) + "\\planted\\hhctrl.ocx";
    ASSERT_TRUE(CopyFileA(self.c_str(), (app + "\\child.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(planted.c_str(), (app + "\\hhctrl.ocx").c_str(), FALSE)) << planted;
    ASSERT_TRUE(CopyFileA(planted.c_str(), (cwd + "\\hhctrl.ocx").c_str(), FALSE));
  }
  void TearDown() override {
    for (const std::string& file :
         {app + "\\child.exe", app + "\\hhctrl.ocx", cwd + "\\hhctrl.ocx", base + "\\report.txt"}) {
      DeleteFileA(file.c_str());
    }
    for (const std::string& folder : {app, cwd, base}) RemoveDirectoryA(folder.c_str());
  }

  // Runs the child and gives the path of the engine it loaded.
  std::string loaded_by_child() {
    const std::string report = base + "\\report.txt";
    DeleteFileA(report.c_str());
    if (!run_child_test(app + "\\child.exe", "HelpLoaderChild.*", cwd, kReportVariable, report)) {
      return "child not started";
    }
    std::string loaded;
    std::getline(std::ifstream(report), loaded);
    return loaded;
  }

  Registration registration;
  std::string base, app, cwd;
};

TEST_F(HelpLoader, EngineComesFromTheSystemDirectoryWhateverIsPlanted) {
  const struct {
    const char* what;
    DWORD type;
    std::optional<std::string> value;
  } cases[] = {
      {"expandable, as systems register it", REG_EXPAND_SZ, "%SystemRoot%\\system32\\hhctrl.ocx"},
      {"no registered value", REG_SZ, std::nullopt},
      {"a bare file name", REG_SZ, "hhctrl.ocx"},
      {"a relative path", REG_SZ, ".\\hhctrl.ocx"},
  };
  for (const auto& c : cases) {
    if (c.value) {
      registration.set(c.type, *c.value);
    } else {
      registration.remove();
    }
    const std::string loaded = loaded_by_child();
    EXPECT_TRUE(same_path(loaded, system_engine())) << c.what << ": loaded " << loaded;
  }
}

}  // namespace
}  // namespace tarn::wine
