// tarn.exe under Wine, together with the DLL: what the tool writes, the DLL reads.
#include <gtest/gtest.h>
#include <windows.h>
// After <windows.h>, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "wine/tarn_dll.h"
#include "wine/tool_runner.h"

namespace tarn::wine {
namespace {

class Tool : public testing::Test {
 protected:
  ScratchDirectory scratch;
};

TEST_F(Tool, WrittenCredentialsAreReadBackByTheDll) {
  struct Case {
    std::string user, password;
  };
  // 'g' enciphers to a line feed, which a text-mode write would turn into two bytes.
  for (const Case& c : {Case{"dbo_reader", "s3cret"}, Case{"gag", "g\xe9\x80m"},
                        Case{std::string(99, 'u'), std::string(99, 'p')}, Case{"sa", ""}}) {
    SCOPED_TRACE(c.user);
    ASSERT_EQ(run_tool("credentials write --force -u " + c.user + " -o qzon.id", c.password + "\n")
                  .exit_code,
              0u);
    char user[100] = "untouched", password[100] = "untouched";
    ASSERT_EQ(dll().GetQzDbUser(user, password), 0);
    EXPECT_EQ(std::string(user), c.user);
    EXPECT_EQ(std::string(password), c.password);
    EXPECT_EQ(run_tool("credentials check qzon.id").exit_code, 0u);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"qzon.id"});
}

TEST_F(Tool, RefusalsLeaveNoFile) {
  EXPECT_EQ(run_tool("credentials write -u \"\" -o qzon.id", "pw\n").exit_code, 2u);
  EXPECT_EQ(run_tool("credentials write -u u -o qzon.id", std::string(100, 'p')).exit_code, 2u);
  EXPECT_EQ(run_tool("credentials write -u u -o qzon.id", std::string("p\0w", 3)).exit_code, 2u);
  EXPECT_TRUE(entries().empty());
}

TEST_F(Tool, ExistingFileIsReplacedOnlyWithForce) {
  write_file("qzon.id", "keep me");
  EXPECT_EQ(run_tool("credentials write -u new -o qzon.id", "pw").exit_code, 2u);
  EXPECT_EQ(read_file("qzon.id"), "keep me");
  EXPECT_EQ(run_tool("credentials write -u new -o qzon.id --force", "pw").exit_code, 0u);
  char user[100], password[100];
  ASSERT_EQ(dll().GetQzDbUser(user, password), 0);
  EXPECT_STREQ(user, "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"qzon.id"});
}

// The owner and DACL of `path` in the system's text form, or "" when they cannot be read.
std::string owner_and_dacl(const char* path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path, SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return "";
  }
  char* text = nullptr;
  std::string result;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorA(
          descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
          &text, nullptr)) {
    result = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return result;
}

// Gives `path` a protected DACL that lets only the system and the file's owner in. Wine accepts
// the call but keeps no DACL for a file: it reports one made from the Unix mode, the same before
// and after, so there the test shows only that the tool's carrying of the descriptor works
// through Wine's calls; on Windows it shows the restricted DACL carried over.
bool restrict_to_owner(const char* path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR current = nullptr;
  if (GetNamedSecurityInfoA(path, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &current) != ERROR_SUCCESS) {
    return false;
  }
  char* owner_text = nullptr;
  const bool named = ConvertSidToStringSidA(owner, &owner_text);
  LocalFree(current);
  if (!named) return false;
  const std::string sddl = std::string("D:P(A;;FA;;;SY)(A;;FA;;;") + owner_text + ")";
  LocalFree(owner_text);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return false;
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  const bool set =
      GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) &&
      SetNamedSecurityInfoA(const_cast<char*>(path), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
  LocalFree(descriptor);
  return set;
}

TEST_F(Tool, ReplacementKeepsTheFilesOwnerAndDacl) {
  struct Case {
    const char* name;
    const char* command;
  };
  for (const Case& c :
       {Case{"write", "credentials write --force -u new -o qzon.id"},
        Case{"write --protect", "credentials write --force --protect user -u new -o qzon.id"},
        Case{"protect", "credentials protect qzon.id --scope machine"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run_tool("credentials write --force -u old -o qzon.id", "pw\n").exit_code, 0u);
    ASSERT_TRUE(restrict_to_owner("qzon.id"));
    const std::string before = owner_and_dacl("qzon.id");
    ASSERT_FALSE(before.empty());
    const ToolRun run = run_tool(c.command, "pw\n");
    ASSERT_EQ(run.exit_code, 0u) << run.errors;
    EXPECT_EQ(owner_and_dacl("qzon.id"), before);
    char user[100], password[100];
    ASSERT_EQ(dll().GetQzDbUser(user, password), 0);
    EXPECT_STREQ(user, c.name == std::string("protect") ? "old" : "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"qzon.id"});
  }
}

TEST_F(Tool, CheckExplainsMalformedFiles) {
  write_file("qzon.id", "02ab0");
  const ToolRun run = run_tool("credentials check qzon.id");
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_NE(run.output.find("password's length is cut off"), std::string::npos) << run.output;
}

TEST_F(Tool, CipherMatchesTheDll) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += static_cast<char>(1 + i % 255);
  std::string expected = text;
  dll().Cryptogram(expected.data(), "q");
  const ToolRun run = run_tool("cipher --key q", text);
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_EQ(run.output, expected);
}

TEST_F(Tool, Base64OfSeveralMebibytesMatchesTheDllAndRoundTrips) {
  std::string data(5 * 1024 * 1024 + 2, '\0');
  unsigned state = 12345;
  for (char& byte : data) byte = static_cast<char>((state = state * 1103515245 + 12345) >> 16);
  write_file("data.bin", data);

  std::string expected(((data.size() + 2) / 3) * 4, '\0');
  ASSERT_EQ(dll().Base64Encode(reinterpret_cast<const unsigned char*>(data.data()),
                               static_cast<int32_t>(data.size()), expected.data(),
                               static_cast<int32_t>(expected.size())),
            static_cast<int32_t>(expected.size()));
  ASSERT_EQ(run_tool("base64 encode data.bin data.b64").exit_code, 0u);
  EXPECT_TRUE(read_file("data.b64") == expected);
  ASSERT_EQ(run_tool("base64 decode data.b64 back.bin").exit_code, 0u);
  EXPECT_TRUE(read_file("back.bin") == data);
}

// Names no ANSI code page holds (Greek and Chinese together, and an emoji, which none has) reach
// the tool from its wide command line and name its files exactly; a report shows them with "?".
TEST_F(Tool, Base64ReadsAndWritesFilesNamedOutsideTheAnsiCodePage) {
  const std::wstring folder =
      L"\u0394\u03B5\u03B4\u03BF\u03BC\u03AD\u03BD\u03B1-\u6570\u636E-\U0001F600";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring source = folder + L"\\\u03C0\u03B7\u03B3\u03AE.bin";
  const std::wstring encoded = folder + L"\\\u7F16\u7801.b64";
  const std::wstring decoded = folder + L"\\\u89E3\u7801.bin";
  const std::string data = std::string("\x00\x01\xFE\xFFtarn", 8);
  std::ofstream(std::filesystem::path(source), std::ios::binary) << data;

  ASSERT_EQ(run_tool_wide(L"base64 encode \"" + source + L"\" \"" + encoded + L"\"").exit_code, 0u);
  const auto contents = [](const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  };
  EXPECT_EQ(contents(encoded), "AAH+/3Rhcm4=");
  ASSERT_EQ(run_tool_wide(L"base64 decode \"" + encoded + L"\" \"" + decoded + L"\"").exit_code,
            0u);
  EXPECT_EQ(contents(decoded), data);

  const ToolRun missing = run_tool_wide(L"base64 encode \"" + folder + L"\\\u03C7.bin\"");
  EXPECT_EQ(missing.exit_code, 1u);
  EXPECT_EQ(missing.errors.rfind("tarn: cannot read ", 0), 0u) << missing.errors;
  EXPECT_NE(missing.errors.find("-?"), std::string::npos) << missing.errors;

  // A lone surrogate is no character: such an argument names nothing and is refused.
  const ToolRun broken = run_tool_wide(L"base64 encode \"x\xD800.bin\" out.b64");
  EXPECT_EQ(broken.exit_code, 2u);
  EXPECT_EQ(broken.errors.rfind("tarn: argument 3 is not valid Unicode text", 0), 0u)
      << broken.errors;
  EXPECT_EQ(GetFileAttributesA("out.b64"), INVALID_FILE_ATTRIBUTES);
}

// The test's console, with lines typed into it ahead of time, as the tool's standard input:
// what an operator types at the password prompt. Its input code page is an OEM one, as on a
// Western console, which must make no difference to what the tool stores. A program started
// without a console (under Wine from a terminal it has one) is given one of its own.
class TypedConsole {
 public:
  explicit TypedConsole(const std::vector<std::wstring>& lines) {
    std::vector<INPUT_RECORD> records;
    for (const std::wstring& line : lines) {
      for (const wchar_t c : line + L"\r") {
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.bKeyDown = TRUE;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
        record.Event.KeyEvent.uChar.UnicodeChar = c;
        records.push_back(record);
        record.Event.KeyEvent.bKeyDown = FALSE;
        records.push_back(record);
      }
    }
    if (type_into_console(records)) return;
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      saved_.push_back(GetStdHandle(which));
    }
    // Without a display, Wine's new console has no window to live in and is gone at once.
    FreeConsole();
    // The process that serves a new console starts in our current directory and may outlive
    // the test; it is started elsewhere, so that the scratch directory can be removed.
    char directory[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, directory);
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    SetCurrentDirectoryA(system);
    const bool allocated = AllocConsole();
    SetCurrentDirectoryA(directory);
    if (allocated && type_into_console(records)) return;
    FreeConsole();
    if (attach_headless_console()) type_into_console(records);
  }
  TypedConsole(const TypedConsole&) = delete;
  TypedConsole& operator=(const TypedConsole&) = delete;
  ~TypedConsole() {
    if (input_ != INVALID_HANDLE_VALUE) {
      FlushConsoleInputBuffer(input_);
      CloseHandle(input_);
    }
    if (saved_code_page_ != 0) SetConsoleCP(saved_code_page_);
    if (!saved_.empty()) {
      FreeConsole();
      if (holder_.hProcess != nullptr) {
        CloseHandle(holder_input_);
        WaitForSingleObject(holder_.hProcess, 10000);
        CloseHandle(holder_.hThread);
        CloseHandle(holder_.hProcess);
      }
      SetStdHandle(STD_INPUT_HANDLE, saved_[0]);
      SetStdHandle(STD_OUTPUT_HANDLE, saved_[1]);
      SetStdHandle(STD_ERROR_HANDLE, saved_[2]);
    }
  }
  HANDLE input() const { return input_; }

 private:
  // Opens the input of the console this process is attached to, sets its code page and queues
  // `records` there; false, with no handle kept, when there is no working console.
  bool type_into_console(const std::vector<INPUT_RECORD>& records) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    if (input_ == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    if (FlushConsoleInputBuffer(input_) &&
        WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &written) &&
        written == records.size()) {
      saved_code_page_ = GetConsoleCP();
      SetConsoleCP(850);
      return true;
    }
    CloseHandle(input_);
    input_ = INVALID_HANDLE_VALUE;
    return false;
  }

  // Without a display Wine can make no console window, but a process started without one gets
  // a console with no window, which this process then shares. The holder is the tool reading
  // from a pipe that stays open until the console is no longer needed, so it never reads the
  // console's input.
  bool attach_headless_console() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE pipe_read = nullptr;
    if (!CreatePipe(&pipe_read, &holder_input_, &inherit, 0)) return false;
    SetHandleInformation(holder_input_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = pipe_read;
    std::wstring command = L"\"" + widened(tool_path()) + L"\" cipher -k x";
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, system, &startup, &holder_);
    CloseHandle(pipe_read);
    if (!started) return false;
    for (int attempt = 0; attempt < 1000; ++attempt) {
      if (AttachConsole(holder_.dwProcessId)) return true;
      Sleep(10);
    }
    return false;
  }

  HANDLE input_ = INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION holder_{};
  HANDLE holder_input_ = nullptr;
  UINT saved_code_page_ = 0;
  std::vector<HANDLE> saved_;  // the standard handles, when the console is our own
};

// Names and values outside ASCII for one ANSI code page: as its bytes, and as typed.
struct AnsiCodePageCase {
  UINT code_page;
  std::string folder;
  std::wstring wide_folder;
  std::string user;
  std::string password;
  std::wstring typed_password;  // the same password, as characters
  std::wstring foreign;         // a character this code page has no bytes for
};

const AnsiCodePageCase kAnsiCodePageCases[] = {
    {1252,
     "Donn\xE9"
     "es",
     L"Donn\u00E9es", "us\xE9r", "p\xE4ss w\xF6rd\x80", L"p\u00E4ss w\u00F6rd\u20AC", L"\u4E57"},
    // The last character of the folder and the password, U+4E57, ends in the byte 0x5C, a
    // backslash to anything that reads the name byte by byte.
    {936, "\xCA\xFD\xBE\xDD\x81\x5C", L"\u6570\u636E\u4E57", "\xD3\xC3\xBB\xA7",
     "\xC3\xDC\xC2\xEB\x81\x5C", L"\u5BC6\u7801\u4E57", L"\u0E01"},
};

// The tests below run under every code page of the table, each in a run of its own that sets
// the locale (see CMakeLists.txt) and names the code page in TARN_EXPECT_ACP, so that a locale
// that is missing fails the run instead of quietly testing another code page.
class AnsiCodePage : public Tool {
 protected:
  void SetUp() override {
    const char* expected = std::getenv("TARN_EXPECT_ACP");
    if (expected != nullptr && *expected != '\0') {
      ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)))
          << "the locale that gives this code page is missing";
    }
    for (const AnsiCodePageCase& c : kAnsiCodePageCases) {
      if (c.code_page == GetACP()) current = &c;
    }
    if (current == nullptr) GTEST_SKIP() << "no case for the ANSI code page " << GetACP();
    ASSERT_TRUE(CreateDirectoryA(current->folder.c_str(), nullptr));
    ASSERT_NE(GetFileAttributesW(current->wide_folder.c_str()), INVALID_FILE_ATTRIBUTES);
    target = scratch.path() + "\\" + current->folder + "\\qzon.id";
  }

  // What GetQzDbUser reads with the folder as the current directory.
  std::pair<std::string, std::string> read_in_folder() {
    char user[100] = "untouched", password[100] = "untouched";
    EXPECT_TRUE(SetCurrentDirectoryA(current->folder.c_str()));
    EXPECT_EQ(dll().GetQzDbUser(user, password), 0);
    SetCurrentDirectoryA(scratch.path().c_str());
    return {user, password};
  }

  std::vector<std::string> folder_entries() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    const HANDLE search = FindFirstFileA((current->folder + "\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if (std::string(data.cFileName) != "." && std::string(data.cFileName) != "..") {
        names.push_back(data.cFileName);
      }
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return names;
  }

  const AnsiCodePageCase* current = nullptr;
  std::string target;
};

TEST_F(AnsiCodePage, ToolWritesIntoANonAsciiFolderWhatTheDllReadsThere) {
  const ToolRun run = run_tool("credentials write -u " + current->user + " -o \"" + target + "\"",
                               current->password + "\r\n");
  ASSERT_EQ(run.exit_code, 0u);
  EXPECT_EQ(read_in_folder(), std::make_pair(current->user, current->password));
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"qzon.id"});
  EXPECT_EQ(run_tool("credentials check \"" + target + "\"").exit_code, 0u);
  EXPECT_EQ(run_tool("credentials read --show-password \"" + target + "\"").output,
            current->user + "\r\n" + current->password + "\r\n");
}

TEST_F(AnsiCodePage, PasswordTypedAtTheConsoleIsStoredInTheAnsiCodePage) {
  ToolRun run;
  {
    TypedConsole console({current->typed_password, current->typed_password});
    ASSERT_NE(console.input(), INVALID_HANDLE_VALUE);
    run = run_tool("credentials write -u " + current->user + " -o \"" + target + "\"", "",
                   console.input());
  }
  ASSERT_EQ(run.exit_code, 0u);
  EXPECT_EQ(read_in_folder(), std::make_pair(current->user, current->password));
}

TEST_F(AnsiCodePage, UnrepresentableValuesAreRefusedAndNothingIsWritten) {
  {
    const std::wstring typed = L"pw" + current->foreign;
    TypedConsole console({typed, typed});
    ASSERT_NE(console.input(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(
        run_tool("credentials write -u sa -o \"" + target + "\"", "", console.input()).exit_code,
        2u);
  }
  EXPECT_EQ(run_tool_wide(
                L"credentials write -u sa" + current->foreign + L" -o \"" + widened(target) + L"\"",
                "pw\n")
                .exit_code,
            2u);
  EXPECT_TRUE(folder_entries().empty());
}

}  // namespace
}  // namespace tarn::wine
