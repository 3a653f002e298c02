// What the tool needs from the operating system, with one implementation for POSIX systems and
// one for Windows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/doctor/doctor.h"
#include "cli/streams.h"
#include "common/secret.h"
#include "credentials/data_protection.h"

namespace tarn::cli {

// The tool's paths and texts are UTF-8 (on POSIX systems, the bytes the system gives, which are
// UTF-8 wherever the locale is). On Windows they become UTF-16 at each system call, which is a
// wide one, and come from UTF-16 only at the command line and the system's answers (listings,
// folders, messages), converted exactly or not at all: any name the file system holds can be
// named, whatever the ANSI code page. The one place the code page comes in is what the tool
// stores or prints for applications and batch files: the values of a credential file and the
// cipher's key (`application_text`), and the text of its reports (`shown_text`).

// The command line's arguments in UTF-8. On Windows they are taken from the wide command line;
// an argument that is no valid UTF-16 (a lone surrogate) gives nothing, with `error` set.
std::optional<std::vector<std::string>> command_line_arguments(int argc, char** argv,
                                                               std::string& error);

// `text`, given to the tool in UTF-8, as the applications that read what the tool stores hold
// it: on Windows in the ANSI code page, exactly, or nothing when a character has no form there
// (they would read "?" or a look-alike); elsewhere unchanged.
std::optional<std::string> application_text(std::string_view text);

// `text`, one of the tool's texts, as it is printed on standard output and error: on Windows in
// the ANSI code page, as a batch file reads it, with "?" for a character that has no form there;
// elsewhere unchanged.
std::string shown_text(std::string_view text);

// Whether `stream` is an interactive terminal (or a Windows console).
bool is_terminal(std::FILE* stream);

// Makes `stream` pass bytes unchanged: Windows would otherwise turn "\n" into "\r\n" on output
// and stop reading at a 0x1A byte, corrupting enciphered and binary data.
void use_binary_mode(std::FILE* stream);

// Shows `prompt` on standard error and reads one line from the terminal without echoing it, in
// buffers that are wiped before they are freed.
// The line is a value for applications, so it comes out as `application_text` gives it: on a
// Windows console it is read as wide characters and converted to the ANSI code page, rather than
// taken in the console's own code page. Nothing, with `refusal` set, when no line can be read or
// it holds a character the ANSI code page cannot represent.
std::optional<common::SecretString> read_hidden_line(const char* prompt, std::string& refusal);

enum class PathKind { kMissing, kRegularFile, kOther };

// What `path` names: nothing, a regular file, or anything else (a directory, a device, a pipe).
PathKind path_kind(const std::string& path);

// `name` inside the folder `folder`, with the system's separator (path::in_folder).
std::string path_in(const std::string& folder, const std::string& name);

// Opens `path` as std::fopen does with `mode`; null, with errno set, when it does not open.
std::FILE* open_file(const std::string& path, const char* mode);

// The names of the regular files in `folder` (no directories or devices; on Windows, files that
// are reparse points, such as links and cloud placeholders, are listed, since LoadLibrary
// follows them), or nothing with `error` set when it cannot be listed. On Windows a name that is
// no valid UTF-16 (a lone surrogate) is listed with U+FFFD in its place, and so cannot be opened.
std::optional<std::vector<std::string>> regular_files_in(const std::string& folder,
                                                         std::string& error);

// Where Windows looks for a DLL that an application of `bitness` (32, 64, or 0 for the tool's
// own) loads by name, after the application's own folder and in the order it looks: the system
// folder of that bitness, the Windows folder, then each folder of the PATH; `own_folder` is
// left out wherever it appears. None elsewhere.
std::vector<SearchFolder> dll_search_folders(const std::string& own_folder, int bitness);

// The size of the file `stream` reads, or nothing for a pipe or a device.
std::optional<std::uint64_t> stream_file_size(std::FILE* stream);

// Who may read a new file on POSIX systems. A credential file is for its owner alone, since its
// fields are enciphered, not protected; any other output is created as programs create files,
// readable as the umask allows. On Windows a new file takes the permissions of its folder. A
// file that replaces another takes the replaced file's instead (write_new_file's `like`).
enum class FileAccess { kOwnerOnly, kAsUmaskAllows };

enum class FileOutcome { kDone, kExists, kFailed };

// Creates `path`, which must not exist yet (else kExists), and writes `content` to it and
// through to the disk. With `like`, the path of an existing file, the new file is given that
// file's owner and permissions (on Windows its owner and DACL, elsewhere its owner, group and
// mode) before any byte is written, and kFailed is the result where they cannot be read or
// given; an owner that this account may not give is the one thing left as it is, and then
// nobody but the new owner gets more than the old file gave them. Without `like` the new file
// gets `access`. On kFailed the error text is set and no file is left behind.
FileOutcome write_new_file(const std::string& path, std::string_view content, FileAccess access,
                           const std::string* like, std::string& error);

// Renames `from` to `to` in one step, and flushes the rename to the disk, so that after a power
// cut `to` is either the old or the new file. Without `replace`, an existing `to` is left alone
// and the result is kExists; no other program ever sees a partly written `to`.
FileOutcome move_file(const std::string& from, const std::string& to, bool replace,
                      std::string& error);

// Opens `path` for binary writing, creating it; nothing (with `error` set) when it exists
// already or cannot be created.
std::FILE* create_new_stream(const std::string& path, FileAccess access, std::string& error);

// Flushes `stream` and its file's data through to the disk.
bool sync_stream(std::FILE* stream);

// Removes a file, ignoring failure: used only to clean up after another failure.
void remove_file_quietly(const std::string& path);

// The process id, to give temporary files names no other run of the tool uses.
unsigned long process_id();

// The system's protection of secrets for a machine or an account: DPAPI on Windows, none (null)
// elsewhere.
credentials::DataProtection* system_data_protection();

}  // namespace tarn::cli
