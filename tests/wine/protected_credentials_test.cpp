// Protected credential files under Wine: what tarn.exe protects, for the user or for the
// machine, tarn.dll reads back exactly through the unchanged GetQzDbUser; a damaged or foreign
// file gives -1 with both buffers untouched; and crypt32.dll is taken from the system directory
// only, whatever lies beside the program or in its current directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/credential_buffers.h"
#include "wine/tarn_dll.h"
#include "wine/tool_runner.h"

namespace tarn::wine {
namespace {

using namespace std::string_literals;

const char* const kReportVariable = "TARN_CRYPT32_REPORT";

using Buffers = support::CredentialBuffers;

std::string enciphered(std::string text) {
  dll().Cryptogram(text.data(), "mzq8rtbwe5hyxpl");
  return text;
}

class ProtectedCredentials : public testing::Test {
 protected:
  // Writes qzon.id for `user` and `password`, protected for `scope`, with the tool.
  void protect_with_tool(const std::string& scope, const std::string& user,
                         const std::string& password) {
    const ToolRun run =
        run_tool("credentials write --force --protect " + scope + " -u " + user + " -o qzon.id",
                 password + "\n");
    ASSERT_EQ(run.exit_code, 0u) << run.errors;
  }

  ScratchDirectory scratch;
};

TEST_F(ProtectedCredentials, ToolProtectsForEachScopeAndTheDllReadsExactlyTheValues) {
  struct Case {
    std::string user, password;
  };
  // 'g' enciphers to a line feed; 'm' is the key byte, stored unchanged.
  const Case cases[] = {{"dbo_reader", "s3cret"},
                        {"gag", "g\xe9\x80m"},
                        {std::string(99, 'u'), std::string(99, 'p')},
                        {"sa", ""}};
  for (const std::string scope : {"user", "machine"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(scope + " " + c.user);
      protect_with_tool(scope, c.user, c.password);
      const std::string file = read_file("qzon.id");
      EXPECT_EQ(file.substr(0, 6), "\0QZP\x01"s + (scope == "user" ? 'U' : 'M'));
      if (c.password.size() >= 4) {
        EXPECT_EQ(file.find(enciphered(c.password)), std::string::npos) << "stored as it was";
      }
      Buffers buffers;
      ASSERT_EQ(dll().GetQzDbUser(buffers.user, buffers.password), 0);
      EXPECT_EQ(std::string(buffers.user), c.user);
      EXPECT_EQ(std::string(buffers.password), c.password);

      const ToolRun check = run_tool("credentials check qzon.id");
      EXPECT_EQ(check.exit_code, 0u);
      EXPECT_NE(check.output.find("protected form, " + scope + " scope"), std::string::npos)
          << check.output;
      EXPECT_EQ(run_tool("credentials read --show-password qzon.id").output,
                c.user + "\r\n" + c.password + "\r\n");
    }
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"qzon.id"});
}

TEST_F(ProtectedCredentials, ProtectConvertsAPlainFileInPlaceAndOnlyOnce) {
  ASSERT_EQ(run_tool("credentials write -u app_user -o qzon.id", "pa55\n").exit_code, 0u);
  const ToolRun run = run_tool("credentials protect qzon.id --scope machine");
  ASSERT_EQ(run.exit_code, 0u) << run.errors;
  EXPECT_EQ(entries(), std::vector<std::string>{"qzon.id"});
  const std::string protected_bytes = read_file("qzon.id");
  EXPECT_EQ(protected_bytes.substr(0, 6), "\0QZP\x01M"s);
  Buffers buffers;
  ASSERT_EQ(dll().GetQzDbUser(buffers.user, buffers.password), 0);
  EXPECT_STREQ(buffers.user, "app_user");
  EXPECT_STREQ(buffers.password, "pa55");

  // A protected file is not protected again, and a malformed plain file is left alone.
  EXPECT_EQ(run_tool("credentials protect qzon.id --scope user").exit_code, 2u);
  EXPECT_EQ(read_file("qzon.id"), protected_bytes);
  write_file("qzon.id", "05ab");
  EXPECT_EQ(run_tool("credentials protect qzon.id --scope user").exit_code, 1u);
  EXPECT_EQ(read_file("qzon.id"), "05ab");
}

// DPAPI of the system directory's crypt32.dll, loaded by the test itself to make blobs the tool
// never would.
std::string protect_directly(std::string plain, std::string entropy) {
  using Protect = BOOL(WINAPI*)(DATA_BLOB*, LPCWSTR, DATA_BLOB*, PVOID, void*, DWORD, DATA_BLOB*);
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  const HMODULE crypt32 = LoadLibraryA((std::string(system) + "\\crypt32.dll").c_str());
  const auto protect = reinterpret_cast<Protect>(
      reinterpret_cast<void*>(GetProcAddress(crypt32, "CryptProtectData")));
  if (protect == nullptr) return {};
  DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(plain.data())};
  DATA_BLOB extra{static_cast<DWORD>(entropy.size()), reinterpret_cast<BYTE*>(entropy.data())};
  DATA_BLOB out{};
  if (!protect(&in, nullptr, &extra, nullptr, nullptr, 1 /* no interface */, &out)) return {};
  std::string blob(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return blob;
}

std::string with_header(char scope, const std::string& blob) {
  return "\0QZP\x01"s + scope + static_cast<char>(blob.size() & 0xFF) +
         static_cast<char>(blob.size() >> 8) + blob;
}

TEST_F(ProtectedCredentials, DamagedOrForeignFilesGiveMinusOneWithBuffersUntouched) {
  protect_with_tool("user", "dbo", "secret");
  const std::string good = read_file("qzon.id");
  ASSERT_GT(good.size(), 40u);
  const auto changed = [&](std::size_t offset, char value) {
    std::string file = good;
    file[offset] = value;
    return file;
  };
  const auto flipped = [&](std::size_t offset) {
    return changed(offset, static_cast<char>(good[offset] ^ 0x01));
  };
  const std::string plain = "03" + enciphered("dbo") + "06" + enciphered("secret");
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"a flipped last byte, in the signature", flipped(good.size() - 1)},
      {"a header of another version", changed(4, 2)},
      {"the scope changed after protecting", changed(5, 'M')},
      {"a file cut short", good.substr(0, good.size() - 1)},
      {"a file cut inside the header", good.substr(0, 6)},
      {"a blob protected with other entropy", with_header('U', protect_directly(plain, "other"))},
  };
  for (const auto& c : cases) {
    write_file("qzon.id", c.file);
    Buffers buffers;
    EXPECT_EQ(dll().GetQzDbUser(buffers.user, buffers.password), -1) << c.what;
    EXPECT_TRUE(buffers.untouched()) << c.what;
  }

  // The plain form of the same values still reads as it always has.
  write_file("qzon.id", plain);
  Buffers buffers;
  ASSERT_EQ(dll().GetQzDbUser(buffers.user, buffers.password), 0);
  EXPECT_STREQ(buffers.user, "dbo");
  EXPECT_STREQ(buffers.password, "secret");
}

// Each byte of the blob changed in turn: the file is refused with both buffers untouched, or,
// where the system does not authenticate that byte, reads as exactly the stored values, never as
// anything else. Wine, unlike Windows, leaves the descriptive fields of its blob unauthenticated;
// the encrypted data and the signature after it are checked everywhere.
TEST_F(ProtectedCredentials, NoChangedByteOfTheBlobGivesOtherValues) {
  protect_with_tool("machine", "dbo", "secret");
  const std::string good = read_file("qzon.id");
  int refused = 0;
  for (std::size_t offset = 8; offset < good.size(); ++offset) {
    std::string file = good;
    file[offset] = static_cast<char>(file[offset] ^ 0x20);
    write_file("qzon.id", file);
    Buffers buffers;
    const int result = dll().GetQzDbUser(buffers.user, buffers.password);
    if (result == -1) {
      EXPECT_TRUE(buffers.untouched()) << "offset " << offset;
      ++refused;
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_STREQ(buffers.user, "dbo") << "offset " << offset;
      EXPECT_STREQ(buffers.password, "secret") << "offset " << offset;
    }
    // The last 20 bytes are the signature of every DPAPI blob (20 bytes of SHA-1 at least).
    if (offset + 20 >= good.size()) {
      EXPECT_EQ(result, -1) << "offset " << offset;
    }
  }
  std::printf("protected credentials: %d of %zu changed bytes refused\n", refused, good.size() - 8);
}

// The child's part: read the protected qzon.id of its current directory once and report what it
// got and which crypt32.dll the process holds.
TEST(Crypt32LoaderChild, ReportsTheLoadedCrypt32) {
  const char* report = std::getenv(kReportVariable);
  if (report == nullptr) GTEST_SKIP() << "run by Crypt32Loader as its child";
  const bool loaded_before = GetModuleHandleA("crypt32.dll") != nullptr;
  Buffers buffers;
  const int result = dll().GetQzDbUser(buffers.user, buffers.password);
  const HMODULE crypt32 = GetModuleHandleA("crypt32.dll");
  std::ofstream(report) << loaded_before << "\n"
                        << result << " " << (result == 0 ? buffers.user : "") << "\n"
                        << (crypt32 == nullptr ? std::string("none") : module_path(crypt32));
}

// A copy of this program beside a planted crypt32.dll, started in a folder that holds another
// one and a protected qzon.id: GetQzDbUser works with the system's crypt32.dll, and neither
// planted file is ever loaded.
TEST(Crypt32Loader, PlantedCrypt32IsNeverLoaded) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string base =
      std::string(temp) + "tarn-crypt32-loader-" + std::to_string(GetCurrentProcessId());
  const std::string app = base + "\\app", cwd = base + "\\cwd";
  for (const std::string& folder : {base, app, cwd}) CreateDirectoryA(folder.c_str(), nullptr);
  const std::string self = module_path(nullptr);
  const std::string planted = self.substr(0, self.rfind('\\')) + "\\planted\\crypt32.dll";
  ASSERT_TRUE(CopyFileA(self.c_str(), (app + "\\child.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(planted.c_str(), (app + "\\crypt32.dll").c_str(), FALSE)) << planted;
  ASSERT_TRUE(CopyFileA(planted.c_str(), (cwd + "\\crypt32.dll").c_str(), FALSE));
  const ToolRun written = run_tool(
      "credentials write --protect user -u planted_case -o \"" + cwd + "\\qzon.id\"", "pw\n");
  ASSERT_EQ(written.exit_code, 0u) << written.errors;

  const std::string report = base + "\\report.txt";
  ASSERT_TRUE(
      run_child_test(app + "\\child.exe", "Crypt32LoaderChild.*", cwd, kReportVariable, report));

  std::ifstream lines(report);
  std::string loaded_before, result, loaded;
  std::getline(lines, loaded_before);
  std::getline(lines, result);
  std::getline(lines, loaded);
  lines.close();
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  EXPECT_EQ(loaded_before, "0")
      << "crypt32.dll was loaded before the call: the case proves nothing";
  EXPECT_EQ(result, "0 planted_case");
  EXPECT_TRUE(same_path(loaded, std::string(system) + "\\crypt32.dll")) << loaded;
  for (const std::string& folder : {app, cwd}) {
    EXPECT_EQ(GetFileAttributesA((folder + "\\planted-crypt32-loaded").c_str()),
              INVALID_FILE_ATTRIBUTES)
        << "the crypt32.dll planted in " << folder << " was loaded";
  }

  for (const std::string& file :
       {app + "\\child.exe", app + "\\crypt32.dll", app + "\\planted-crypt32-loaded",
        cwd + "\\crypt32.dll", cwd + "\\planted-crypt32-loaded", cwd + "\\qzon.id", report}) {
    DeleteFileA(file.c_str());
  }
  for (const std::string& folder : {app, cwd, base}) RemoveDirectoryA(folder.c_str());
}

}  // namespace
}  // namespace tarn::wine
