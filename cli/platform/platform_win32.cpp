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

#include "cli/platform/platform.h"
#include "cli/platform/win32_text.h"
#include "common/win32_handle.h"
#include "credentials/win32_data_protection.h"

namespace tarn::cli {
namespace {

// Whether `handle` is a console (and not merely a character device such as NUL, which _isatty
// would also report).
bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// `path`, in UTF-8, as the wide calls take it; nothing when it is no valid UTF-8, which names no
// file.
std::optional<std::wstring> wide_path(const std::string& path) { return wide_of(path); }

FileOutcome failed(DWORD code, std::string& error) {
  error = system_message(code);
  return FileOutcome::kFailed;
}

// The owner and DACL of an existing file, to be given to the file that replaces it.
class FileSecurity {
 public:
  static std::optional<FileSecurity> of(const std::string& path, std::string& error) {
    FileSecurity security;
    const std::optional<std::wstring> wide = wide_path(path);
    const DWORD code =
        !wide ? ERROR_INVALID_NAME
              : GetNamedSecurityInfoW(wide->c_str(), SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      &security.owner_, nullptr, &security.dacl_, nullptr,
                                      &security.descriptor_.pointer);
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
    std::optional<std::string> argument = utf8_of(wide.get()[i]);
    if (!argument) {
      error = "argument " + std::to_string(i) + " is not valid Unicode text (a lone surrogate)";
      return std::nullopt;
    }
    arguments.push_back(std::move(*argument));
  }
  return arguments;
}

std::optional<std::string> application_text(std::string_view text) {
  const std::optional<std::wstring> wide = wide_of(text);
  return wide ? to_ansi(*wide) : std::nullopt;
}

std::string shown_text(std::string_view text) {
  if (common::is_ascii(text)) return std::string(text);
  // The tool's texts are valid UTF-8; a byte that is not (from a file's contents) shows as "?".
  std::wstring wide;
  const int size = static_cast<int>(text.size());
  wide.resize(
      static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)));
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
  return shown_in_ansi(wide);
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
  std::optional<common::SecretString> ansi =
      to_ansi<common::SecretString, common::WideSecretString>(line);
  if (!ansi) {
    refusal = "the password holds a character that " + ansi_code_page_name() +
              " cannot represent; applications would read another password";
  }
  return ansi;
}

PathKind path_kind(const std::string& path) {
  const std::optional<std::wstring> wide = wide_path(path);
  if (!wide) return PathKind::kMissing;
  // Opened for no access at all, which a file in use by others still allows, to ask what it is;
  // the attributes alone do not tell a device such as NUL or COM1 from a file.
  const common::FileHandle file(
      CreateFileW(wide->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
        code == ERROR_INVALID_NAME || code == ERROR_BAD_NETPATH) {
      return PathKind::kMissing;
    }
    // Held by another program without sharing, say: the attributes still tell.
    const DWORD attributes = GetFileAttributesW(wide->c_str());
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
  const std::optional<std::wstring> wide = wide_path(path);
  if (!wide) return failed(ERROR_INVALID_NAME, error);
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
    const common::FileHandle file(CreateFileW(wide->c_str(), access, 0, &attributes, CREATE_NEW,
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
  DeleteFileW(wide->c_str());
  return FileOutcome::kFailed;
}

FileOutcome move_file(const std::string& from, const std::string& to, bool replace,
                      std::string& error) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  const std::optional<std::wstring> wide_from = wide_path(from);
  const std::optional<std::wstring> wide_to = wide_path(to);
  if (!wide_from || !wide_to) return failed(ERROR_INVALID_NAME, error);
  if (MoveFileExW(wide_from->c_str(), wide_to->c_str(), flags)) return FileOutcome::kDone;
  const DWORD code = GetLastError();
  if (!replace && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) {
    return FileOutcome::kExists;
  }
  error = system_message(code);
  return FileOutcome::kFailed;
}

std::FILE* open_file(const std::string& path, const char* mode) {
  const std::optional<std::wstring> wide = wide_path(path);
  if (!wide) {
    errno = ENOENT;
    return nullptr;
  }
  const std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(wide->c_str(), wide_mode.c_str());
}

std::FILE* create_new_stream(const std::string& path, FileAccess, std::string& error) {
  const std::optional<std::wstring> wide = wide_path(path);
  if (!wide) {
    error = system_message(ERROR_INVALID_NAME);
    return nullptr;
  }
  const int file =
      _wopen(wide->c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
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

void remove_file_quietly(const std::string& path) {
  if (const std::optional<std::wstring> wide = wide_path(path)) DeleteFileW(wide->c_str());
}

unsigned long process_id() { return GetCurrentProcessId(); }

credentials::DataProtection* system_data_protection() {
  static credentials::Win32DataProtection protection;
  return &protection;
}

}  // namespace tarn::cli
