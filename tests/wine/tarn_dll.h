// Binds the exports of the tarn.dll under test by name, the way a PowerBuilder host does.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tarn.h"

namespace tarn::wine {

struct Exports {
  decltype(&::Base64Decode) Base64Decode;
  decltype(&::Base64Encode) Base64Encode;
  decltype(&::CreateDir) CreateDir;
  decltype(&::Cryptogram) Cryptogram;
  decltype(&::DelDir) DelDir;
  decltype(&::DelFile) DelFile;
  decltype(&::GetDirFiles) GetDirFiles;
  decltype(&::GetQzDbUser) GetQzDbUser;
  decltype(&::Processor) Processor;
  decltype(&::chmOpen) chmOpen;
};

// The loaded library; exports that the library does not have yet are null.
HMODULE library();
const Exports& dll();

// A fresh directory under the temporary folder, made the current directory for the test's
// lifetime; the previous current directory is restored and the tree removed afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  const std::string& path() const { return path_; }

 private:
  std::string previous_;
  std::string path_;
};

// Writes `content` to `path`, replacing any file there.
void write_file(const std::string& path, const std::string& content);

// The file `module` was loaded from; with null, this program's.
std::string module_path(HMODULE module);

// Whether two paths are the same, compared as Windows compares names (case ignored).
bool same_path(const std::string& a, const std::string& b);

// Runs `program`, a copy of this test program, on the DLL under test with
// --gtest_filter=`filter`, in `folder`, with the environment variable `variable` naming
// `report`, and waits for it for at most a minute. False when it could not be started.
bool run_child_test(const std::string& program, const std::string& filter,
                    const std::string& folder, const char* variable, const std::string& report);

// The most capable instruction set the processor of this run offers, as the 32-bit guest tier
// states it per processor model in TARN_EXPECT_CPU ("avx2", "ssse3" or "sse2"); empty when the
// run states none. The tests of the code paths compare it with the path the library takes.
std::string expected_instruction_set();

// The visible top-level windows of this process with the given class.
std::vector<HWND> windows_of_class(const char* class_name);

// Handles this thread's messages until a visible help viewer window shows up, for at most 10 s;
// the viewers found (none after the time limit).
std::vector<HWND> wait_for_help_viewer();

}  // namespace tarn::wine
