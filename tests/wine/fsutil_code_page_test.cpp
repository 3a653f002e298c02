// Names the ANSI code page cannot hold, under code page 1252 (see CMakeLists.txt). The "A" calls
// would give them by best fit: a fullwidth reverse solidus as a backslash, a fullwidth asterisk
// as a wildcard. A user who may only drop files into a folder names one "..＼victim.csv": a
// listing must not turn it into a path to the folder above, and deleting what was listed, or
// the pattern, must leave everything outside the folder alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "wine/fsutil_helpers.h"
#include "wine/tarn_dll.h"

namespace tarn::wine {
namespace {

// The names dropped, as the one who dropped them wrote them.
const std::vector<std::wstring> kDropped = {
    L"..\uFF3Cvictim.csv", L"\uFF0A.csv",
    L"q\uFF02x.csv",       L"\u2215z.csv",
    L"..\u2215victim.csv", L"\uFF0E\uFF0E\uFF3Cvictim.csv",
    L"a\uFF1Fb.csv",       L"\u043E\u0442\u0447\u0435\u0442.csv",
    L"caf\u00E9.csv",      L"plain.csv"};

void make_wide_file(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
}

// The identity of the file a path opens, or zeros when it opens none.
std::pair<DWORD, DWORD> file_id(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (file == INVALID_HANDLE_VALUE) return {0, 0};
  GetFileInformationByHandle(file, &information);
  CloseHandle(file);
  return {information.nFileIndexHigh, information.nFileIndexLow};
}
std::pair<DWORD, DWORD> id_of(const std::string& path) {
  return file_id(CreateFileA(path.c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}
std::pair<DWORD, DWORD> id_of(const std::wstring& path) {
  return file_id(CreateFileW(path.c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

class CodePage1252 : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* expected = std::getenv("TARN_EXPECT_ACP"); expected && *expected) {
      ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)))
          << "the locale that gives this code page is missing";
    }
    if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page " << GetACP() << ", not 1252";
    ASSERT_TRUE(CreateDirectoryA("drop", nullptr));
    make_file("victim.csv");
    for (const std::wstring& name : kDropped) make_wide_file(L"drop\\" + name);
  }
  ScratchDirectory scratch;
};

TEST_F(CodePage1252, ListedPathsOpenTheFilesListedAndDeletingThemKeepsTheFolderAbove) {
  const std::string pattern = scratch.path() + "\\drop\\*.csv";
  const std::int32_t count = dll().GetDirFiles(pattern.c_str(), nullptr, 0);
  ASSERT_GE(count, 2) << "plain.csv and café.csv convert as they are";
  ASSERT_LE(count, static_cast<std::int32_t>(kDropped.size()));
  PathBuffers buffers(kDropped.size() + 1);
  ASSERT_EQ(dll().GetDirFiles(pattern.c_str(), buffers.pointers(), 1), count);
  EXPECT_TRUE(buffers.untouched(count));

  // Every path is the folder, a backslash and a name with nothing in it that means more.
  std::vector<std::pair<DWORD, DWORD>> dropped;
  for (const std::wstring& name : kDropped) dropped.push_back(id_of(L"drop\\" + name));
  const std::string folder = scratch.path() + "\\drop\\";
  const std::vector<std::string> written = buffers.written(count);
  for (const std::string& path : written) {
    ASSERT_EQ(path.substr(0, folder.size()), folder) << path;
    const std::string name = path.substr(folder.size());
    EXPECT_EQ(name.find_first_of("\\/*?\"<>|:"), std::string::npos) << path;
    EXPECT_NE(name.substr(0, 2), "..") << path;
    // It opens one of the files dropped, by its identity.
    const auto id = id_of(path);
    EXPECT_NE(id, std::make_pair(DWORD{0}, DWORD{0})) << path << " opens nothing";
    EXPECT_NE(std::find(dropped.begin(), dropped.end(), id), dropped.end()) << path;
  }
  EXPECT_NE(std::find(written.begin(), written.end(), folder + "caf\xE9.csv"), written.end());

  // The application deletes what it listed, as PowerBuilder's FileDelete would.
  const auto victim = id_of(std::string("victim.csv"));
  for (const std::string& path : written) EXPECT_TRUE(DeleteFileA(path.c_str())) << path;
  EXPECT_TRUE(exists("victim.csv"));
  EXPECT_EQ(id_of(std::string("victim.csv")), victim);
}

TEST_F(CodePage1252, DelFileDeletesEveryMatchWhateverItsName) {
  make_file("drop\\keep.txt");
  EXPECT_EQ(dll().DelFile((scratch.path() + "\\drop\\*.csv").c_str()), 0);
  EXPECT_EQ(entries("drop\\*.*"), std::vector<std::string>{"keep.txt"});
  EXPECT_TRUE(exists("victim.csv"));
}

// After SetFileApisToOEM the file calls' code page is the OEM one, in which the euro sign of
// code page 1252 does not exist: the same name then comes back by its short name, or not at all.
TEST_F(CodePage1252, FileCallsInTheOemCodePageGiveNamesInIt) {
  ASSERT_NE(GetOEMCP(), 1252u);
  ASSERT_TRUE(CreateDirectoryA("oem", nullptr));
  make_wide_file(L"oem\\\u20AC.txt");
  const std::string pattern = scratch.path() + "\\oem\\*.txt";
  PathBuffers buffers(1);
  ASSERT_EQ(dll().GetDirFiles(pattern.c_str(), buffers.pointers(), 1), 1);
  EXPECT_EQ(buffers.written(1)[0], scratch.path() + "\\oem\\\x80.txt");

  SetFileApisToOEM();
  PathBuffers oem(1);
  const std::int32_t count = dll().GetDirFiles(pattern.c_str(), oem.pointers(), 1);
  SetFileApisToANSI();
  ASSERT_LE(count, 1);
  if (count == 1) {
    EXPECT_NE(oem.written(1)[0], scratch.path() + "\\oem\\\x80.txt");
    EXPECT_EQ(id_of(oem.written(1)[0]), id_of(std::wstring(L"oem\\\u20AC.txt")));
  }
}

}  // namespace
}  // namespace tarn::wine
