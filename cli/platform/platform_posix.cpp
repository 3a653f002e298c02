#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "cli/platform/platform.h"
#include "path/path.h"

namespace tarn::cli {

namespace {

// Flushes the folder that holds `path` to the disk, so that a rename into it survives a power
// cut: the rename changes the folder, not the file.
bool sync_directory_of(const std::string& path, std::string& error) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path.substr(0, slash);
  const int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder we may write into but not list cannot be opened to flush it; the file is in place.
  if (folder < 0 && errno == EACCES) return true;
  if (folder < 0) {
    error = "the folder " + directory +
            " cannot be opened to flush the rename to the disk: " + std::strerror(errno);
    return false;
  }
  // Some file systems cannot flush a folder at all; there is nothing more to be done there.
  const bool synced = fsync(folder) == 0 || errno == EINVAL || errno == EROFS;
  if (!synced) {
    error = "the file was renamed into place, but the rename could not be flushed to the disk: " +
            std::string(std::strerror(errno));
  }
  close(folder);
  return synced;
}

mode_t mode_for(FileAccess access) { return access == FileAccess::kOwnerOnly ? 0600 : 0666; }

}  // namespace

std::optional<std::vector<std::string>> command_line_arguments(int argc, char** argv,
                                                               std::string&) {
  return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> application_text(std::string_view text) { return std::string(text); }

std::string shown_text(std::string_view text) { return std::string(text); }

bool is_terminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void use_binary_mode(std::FILE*) {}

std::optional<common::SecretString> read_hidden_line(const char* prompt, std::string& refusal) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  termios saved{};
  const bool can_hide = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (can_hide) {
    termios hidden = saved;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    hidden.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
  }
  // Byte by byte from the descriptor, not through a stream, whose buffer would keep the
  // password after the line is used.
  common::SecretString line;
  bool read_any = false;
  for (;;) {
    char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    read_any = true;
    if (byte == '\n') break;
    line.push_back(byte);
    byte = 0;
  }
  if (can_hide) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (!read_any) {
    refusal = "no password was typed";
    return std::nullopt;
  }
  return line;
}

PathKind path_kind(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return PathKind::kMissing;
  return S_ISREG(status.st_mode) ? PathKind::kRegularFile : PathKind::kOther;
}

std::string path_in(const std::string& folder, const std::string& name) {
  return path::in_folder(folder, name, path::System::kPosix);
}

std::FILE* open_file(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::optional<std::vector<std::string>> regular_files_in(const std::string& folder,
                                                         std::string& error) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), &closedir);
  if (!listing) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (path_kind(path_in(folder, name)) == PathKind::kRegularFile) names.push_back(name);
    errno = 0;
  }
  if (errno != 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  return names;
}

std::vector<SearchFolder> dll_search_folders(const std::string&, int) { return {}; }

std::optional<std::uint64_t> stream_file_size(std::FILE* stream) {
  struct stat status {};
  if (fstat(fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

FileOutcome write_new_file(const std::string& path, std::string_view content, FileAccess access,
                           const std::string* like, std::string& error) {
  struct stat old {};
  if (like != nullptr && stat(like->c_str(), &old) != 0) {
    error = "the permissions of " + *like + " cannot be read: " + std::strerror(errno);
    return FileOutcome::kFailed;
  }
  // A file that takes another's permissions starts as its owner's alone and gets them before
  // any byte is written.
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        like != nullptr ? 0600 : mode_for(access));
  if (file < 0) {
    if (errno == EEXIST) return FileOutcome::kExists;
    error = std::strerror(errno);
    return FileOutcome::kFailed;
  }
  bool ok = true;
  if (like != nullptr) {
    mode_t mode = old.st_mode & 0777;
    // Only root may give a file away; a member of the old group may still give it that group.
    // Where the group cannot be kept, its members of the old group get nothing rather than the
    // members of ours getting what they had.
    if (fchown(file, old.st_uid, old.st_gid) != 0 &&
        fchown(file, static_cast<uid_t>(-1), old.st_gid) != 0) {
      mode &= ~static_cast<mode_t>(070);
    }
    ok = fchmod(file, mode) == 0;
    if (!ok)
      error = "the permissions of " + *like +
              " cannot be given to the new file: " + std::strerror(errno);
  }
  std::size_t written = 0;
  while (ok && written < content.size()) {
    const ssize_t step = write(file, content.data() + written, content.size() - written);
    if (step < 0 && errno == EINTR) continue;
    ok = step > 0;
    if (ok) written += static_cast<std::size_t>(step);
    if (!ok) error = std::strerror(errno);
  }
  if (ok && fsync(file) != 0) {
    ok = false;
    error = std::strerror(errno);
  }
  if (close(file) != 0 && ok) {
    ok = false;
    error = std::strerror(errno);
  }
  if (ok) return FileOutcome::kDone;
  unlink(path.c_str());
  return FileOutcome::kFailed;
}

FileOutcome move_file(const std::string& from, const std::string& to, bool replace,
                      std::string& error) {
  if (replace) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      error = std::strerror(errno);
      return FileOutcome::kFailed;
    }
    return sync_directory_of(to, error) ? FileOutcome::kDone : FileOutcome::kFailed;
  }
  // A hard link is made only where no entry exists yet, in one step, so a file that appeared
  // since the caller looked is never overwritten.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return sync_directory_of(to, error) ? FileOutcome::kDone : FileOutcome::kFailed;
  }
  if (errno == EEXIST) return FileOutcome::kExists;
  error = std::strerror(errno);
  return FileOutcome::kFailed;
}

std::FILE* create_new_stream(const std::string& path, FileAccess access, std::string& error) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_for(access));
  std::FILE* stream = file < 0 ? nullptr : fdopen(file, "wb");
  if (stream == nullptr) {
    error = std::strerror(errno);
    if (file >= 0) close(file);
  }
  return stream;
}

bool sync_stream(std::FILE* stream) {
  return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
}

void remove_file_quietly(const std::string& path) { unlink(path.c_str()); }

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

credentials::DataProtection* system_data_protection() { return nullptr; }

}  // namespace tarn::cli
