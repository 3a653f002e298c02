#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After <windows.h>, which it needs.
#include <aclapi.h>
#include <shellapi.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "cli/platform.h"
#include "common/win32_handle.h"
#include "credentials/win32_data_protection.h"

namespace tarn::cli {
namespace {

std::string system_message(DWORD code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.pop_back();
  }
  return message;
}

// `wide` in the ANSI code page, or nothing when a character of it has no form there: the
// conversion would put "?" (or a look-alike) in its place, and a different text would be used.
// When the ANSI code page is UTF-8 every character has a form, and only broken UTF-16 fails.
template <class String = std::string>
std::optional<String> to_ansi(std::wstring_view wide) {
  if (wide.empty()) return String();
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  const int wide_length = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  // UTF-8 takes no default character, and fails the call when asked about one.
  BOOL* const lossy_report = utf8 ? nullptr : &lossy;
  const int length = WideCharToMultiByte(CP_ACP, flags, wide.data(), wide_length, nullptr, 0,
                                         nullptr, lossy_report);
  if (length <= 0 || lossy) return std::nullopt;
  String ansi;
  ansi.resize(static_cast<std::size_t>(length));
  if (WideCharToMultiByte(CP_ACP, flags, wide.data(), wide_length, ansi.data(), length, nullptr,
                          lossy_report) != length ||
      lossy) {
    return std::nullopt;
  }
  return ansi;
}

std::string ansi_code_page_name() { return "the ANSI code page " + std::to_string(GetACP()); }

// Whether `handle` is a console (and not merely a character device such as NUL, which _isatty
// would also report).
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

FileOutcome failed(DWORD code, std::string& error) {
  error = system_message(code);
  return FileOutcome::kFailed;
}

// The owner and DACL of an existing file, to be given to the file that replaces it.
class FileSecurity {
 public:
  static std::optional<FileSecurity> of(const std::string& path, std::string& error) {
    FileSecurity security;
    const DWORD code = GetNamedSecurityInfoA(
        path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &security.owner_, nullptr, &security.dacl_, nullptr, &security.descriptor_.pointer);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (code != ERROR_SUCCESS ||
        !GetSecurityDescriptorControl(security.descriptor_.pointer, &control, &revision)) {
      error = "the permissions of " + path + " cannot be read to give them to the new file: " +
              system_message(code != ERROR_SUCCESS ? code : GetLastError());
      return std::nullopt;
    }
    security.protected_ = (control & SE_DACL_PROTECTED) != 0;
    return security;
  }

  // A descriptor with the DACL exactly as it is, inherited entries included, for the creation:
  // marked protected so that the folder's inheritable entries are not added a second time.
  bool initial_descriptor(SECURITY_DESCRIPTOR& descriptor) const {
    return InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&descriptor, TRUE, dacl_, FALSE) &&
           SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }

  // Gives the created file the DACL as the old file had it, inheriting from the folder again
  // where the old one did, and the old owner. An owner that this account may not give (only a
  // backup or restore privilege may name another account as owner) stays this account's.
  DWORD apply(HANDLE file) const {
    const SECURITY_INFORMATION dacl =
        DACL_SECURITY_INFORMATION |
        (protected_ ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (const DWORD code =
            SetSecurityInfo(file, SE_FILE_OBJECT, dacl, nullptr, nullptr, dacl_, nullptr);
        code != ERROR_SUCCESS) {
      return code;
    }
    const DWORD code = SetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner_,
                                       nullptr, nullptr, nullptr);
    return code == ERROR_INVALID_OWNER ? ERROR_SUCCESS : code;
  }

 private:
  struct Descriptor {
    PSECURITY_DESCRIPTOR pointer = nullptr;
    Descriptor() = default;
    Descriptor(Descriptor&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() { LocalFree(pointer); }
  };
  Descriptor descriptor_;  // owns the memory owner_ and dacl_ point into
  PSID owner_ = nullptr;
  PACL dacl_ = nullptr;
  bool protected_ = false;
};

// Frees the array CommandLineToArgvW allocates.
struct LocalFreer {
  void operator()(wchar_t** pointer) const { LocalFree(pointer); }
};

}  // namespace

std::optional<std::vector<std::string>> command_line_arguments(int, char**, std::string& error) {
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalFreer> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!wide) {
    error = "the command line cannot be read: " + system_message(GetLastError());
    return std::nullopt;
  }
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    std::optional<std::string> argument = to_ansi(wide.get()[i]);
    if (!argument) {
      error = "argument " + std::to_string(i) + " holds a character that " + ansi_code_page_name() +
              " cannot represent";
      return std::nullopt;
    }
    arguments.push_back(std::move(*argument));
  }
  return arguments;
}

bool is_terminal(std::FILE* stream) {
  return is_console(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

void use_binary_mode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

std::optional<common::SecretString> read_hidden_line(const char* prompt, std::string& refusal) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (!GetConsoleMode(input, &saved)) {
    refusal = "the console cannot be read";
    return std::nullopt;
  }
  SetConsoleMode(input, (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
                            ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  // Wide characters, whatever the console's input code page (often an OEM one such as 850):
  // the password is then converted to the ANSI code page the applications read it in.
  common::WideSecretString line;
  bool ended = false;
  wchar_t chunk[256];
  const common::WipeOnExit wipe_chunk(chunk, sizeof chunk);
  while (line.find(L'\n') == std::wstring::npos) {
    DWORD got = 0;
    if (!ReadConsoleW(input, chunk, static_cast<DWORD>(std::size(chunk)), &got, nullptr) ||
        got == 0) {
      ended = true;
      break;
    }
    line.append(chunk, got);
  }
  SetConsoleMode(input, saved);
  std::fputs("\n", stderr);
  // Ctrl+Z at the start of a line ends console input, as it does for the C runtime.
  if ((ended && line.empty()) || (!line.empty() && line.front() == L'\x1A')) {
    refusal = "no password was typed";
    return std::nullopt;
  }
  if (const std::size_t end = line.find_first_of(L"\r\n"); end != std::wstring::npos) {
    line.resize(end);
  }
  std::optional<common::SecretString> ansi = to_ansi<common::SecretString>(line);
  if (!ansi) {
    refusal = "the password holds a character that " + ansi_code_page_name() +
              " cannot represent; applications would read another password";
  }
  return ansi;
}

PathKind path_kind(const std::string& path) {
  // Opened for no access at all, which a file in use by others still allows, to ask what it is;
  // the attributes alone do not tell a device such as NUL or COM1 from a file.
  const common::FileHandle file(
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
        code == ERROR_INVALID_NAME || code == ERROR_BAD_NETPATH) {
      return PathKind::kMissing;
    }
    // Held by another program without sharing, say: the attributes still tell.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::kOther : PathKind::kRegularFile;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return PathKind::kOther;
  }
  return PathKind::kRegularFile;
}

std::optional<std::uint64_t> stream_file_size(std::FILE* stream) {
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

FileOutcome write_new_file(const std::string& path, std::string_view content, FileAccess,
                           const std::string* like, std::string& error) {
  const std::optional<FileSecurity> security =
      like != nullptr ? FileSecurity::of(*like, error) : std::nullopt;
  if (like != nullptr && !security) return FileOutcome::kFailed;
  DWORD failure = ERROR_SUCCESS;
  {
    // A file that takes another's permissions is created with its DACL, so it never holds a
    // byte under wider permissions; the handle may also change its owner and delete it.
    SECURITY_DESCRIPTOR initial;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    DWORD access = GENERIC_WRITE;
    if (security) {
      if (!security->initial_descriptor(initial)) return failed(GetLastError(), error);
      attributes.lpSecurityDescriptor = &initial;
      access |= WRITE_DAC | WRITE_OWNER | DELETE;
    }
    const common::FileHandle file(CreateFileA(path.c_str(), access, 0, &attributes, CREATE_NEW,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return FileOutcome::kExists;
      return failed(code, error);
    }
    if (security) failure = security->apply(file.get());
    std::size_t written = 0;
    while (failure == ERROR_SUCCESS && written < content.size()) {
      DWORD step = 0;
      if (WriteFile(file.get(), content.data() + written,
                    static_cast<DWORD>(content.size() - written), &step, nullptr)) {
        written += step;
      } else {
        failure = GetLastError();
      }
    }
    if (failure == ERROR_SUCCESS && !FlushFileBuffers(file.get())) failure = GetLastError();
    if (failure != ERROR_SUCCESS && security) {
      // Through the handle: the DACL just given may not let this account open the file again.
      FILE_DISPOSITION_INFO disposition{TRUE};
      SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition);
    }
  }
  if (failure == ERROR_SUCCESS) return FileOutcome::kDone;
  error = system_message(failure);
  DeleteFileA(path.c_str());
  return FileOutcome::kFailed;
}

FileOutcome move_file(const std::string& from, const std::string& to, bool replace,
                      std::string& error) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExA(from.c_str(), to.c_str(), flags)) return FileOutcome::kDone;
  const DWORD code = GetLastError();
  if (!replace && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) {
    return FileOutcome::kExists;
  }
  error = system_message(code);
  return FileOutcome::kFailed;
}

std::FILE* create_new_stream(const std::string& path, FileAccess, std::string& error) {
  const int file =
      _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  std::FILE* stream = file < 0 ? nullptr : _fdopen(file, "wb");
  if (stream == nullptr) {
    error = std::strerror(errno);
    if (file >= 0) _close(file);
  }
  return stream;
}

bool sync_stream(std::FILE* stream) {
  return std::fflush(stream) == 0 && _commit(_fileno(stream)) == 0;
}

void remove_file_quietly(const std::string& path) { DeleteFileA(path.c_str()); }

unsigned long process_id() { return GetCurrentProcessId(); }

std::string path_in(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '\\' || last == '/' || last == ':' ? folder + name : folder + "\\" + name;
}

std::optional<std::vector<std::string>> regular_files_in(const std::string& folder,
                                                         std::string& error) {
  // The folder's name came from the ANSI code page, so it widens exactly; the listing is wide,
  // so that no name comes back as a best-fit look-alike of another.
  const std::string pattern = path_in(folder, "*");
  std::wstring wide_pattern(pattern.size(), L'\0');
  const int wide_length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pattern.data(),
                                              static_cast<int>(pattern.size()), wide_pattern.data(),
                                              static_cast<int>(wide_pattern.size()));
  if (wide_length <= 0) {
    error = "the folder's name is not valid in " + ansi_code_page_name();
    return std::nullopt;
  }
  wide_pattern.resize(static_cast<std::size_t>(wide_length));
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW(wide_pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    error = system_message(GetLastError());
    return std::nullopt;
  }
  std::vector<std::string> names;
  do {
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    if (std::optional<std::string> name = to_ansi(entry.cFileName)) names.push_back(*name);
  } while (FindNextFileW(find, &entry));
  const DWORD code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) {
    error = system_message(code);
    return std::nullopt;
  }
  return names;
}

namespace {

// The full path of `folder` in lower case and without a trailing separator, to compare folders
// as Windows does (ASCII case only: enough to leave the examined folder out of the search).
std::string folder_identity(const std::string& folder) {
  char full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
  std::string identity = length > 0 && length <= MAX_PATH ? std::string(full, length) : folder;
  while (identity.size() > 3 && (identity.back() == '\\' || identity.back() == '/')) {
    identity.pop_back();
  }
  for (char& c : identity) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return identity;
}

std::vector<SearchFolder> all_dll_search_folders(int bitness) {
  std::vector<SearchFolder> folders;
  char path[MAX_PATH + 1];
  const auto got = [&](UINT length) { return length > 0 && length <= MAX_PATH; };
  const bool tool_is_64 = sizeof(void*) == 8;
  const bool app_is_64 = bitness == 0 ? tool_is_64 : bitness == 64;
  // The system folder of the application's bitness: SysWOW64 for a 32-bit one on 64-bit
  // Windows, System32 for a 64-bit one (seen as "Sysnative" from a 32-bit tool, which the
  // system would otherwise send to SysWOW64).
  const bool on_64_bit_windows = got(GetSystemWow64DirectoryA(path, sizeof path));
  if (!app_is_64 && on_64_bit_windows) {
    folders.push_back({path, true});
  } else if (app_is_64 && !tool_is_64) {
    if (on_64_bit_windows && got(GetWindowsDirectoryA(path, sizeof path))) {
      folders.push_back({path_in(path, "Sysnative"), true});
    }
  } else if (got(GetSystemDirectoryA(path, sizeof path))) {
    folders.push_back({path, true});
  }
  if (got(GetWindowsDirectoryA(path, sizeof path))) folders.push_back({path, true});

  const DWORD length = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  std::wstring search(length, L'\0');
  if (length == 0 || GetEnvironmentVariableW(L"PATH", search.data(), length) + 1 != length) {
    return folders;
  }
  search.resize(length - 1);
  std::size_t start = 0;
  while (start <= search.size()) {
    std::size_t end = search.find(L';', start);
    if (end == std::wstring::npos) end = search.size();
    std::wstring folder = search.substr(start, end - start);
    std::erase(folder, L'"');
    if (!folder.empty()) {
      if (std::optional<std::string> ansi = to_ansi(folder)) folders.push_back({*ansi, false});
    }
    start = end + 1;
  }
  return folders;
}

}  // namespace

std::vector<SearchFolder> dll_search_folders(const std::string& own_folder, int bitness) {
  std::vector<SearchFolder> found = all_dll_search_folders(bitness);
  const std::string own = folder_identity(own_folder);
  std::erase_if(found,
                [&](const SearchFolder& folder) { return folder_identity(folder.path) == own; });
  return found;
}

std::string text_in_utf8(std::string_view text) {
  if (text.empty()) return "";
  const int length = static_cast<int>(text.size());
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wide_length > 0 ? wide_length : 0), L'\0');
  if (wide_length <= 0 || MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(),
                                              wide_length) != wide_length) {
    return std::string(text);
  }
  const int utf8_length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(utf8_length > 0 ? utf8_length : 0), '\0');
  if (utf8_length <= 0 || WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(),
                                              utf8_length, nullptr, nullptr) != utf8_length) {
    return std::string(text);
  }
  return utf8;
}

cipher::DataProtection* system_data_protection() {
  static cipher::Win32DataProtection protection;
  return &protection;
}

}  // namespace tarn::cli
