// tarn credentials write|read|check: the credential file, through the library's own rules.
#include <cstdio>

#include "cli/commands.h"
#include "cli/output_file.h"
#include "cli/platform/platform.h"
#include "cli/streams.h"
#include "credentials/bytes_source.h"
#include "credentials/check.h"
#include "credentials/protected_form.h"
#include "credentials/reader.h"
#include "credentials/writer.h"

namespace tarn::cli {
namespace {

// The password: typed twice at a terminal without echo, or else the first line of standard
// input. Sets `refusal` and returns nothing when there is no acceptable password.
std::optional<common::SecretString> password_from_input(std::string& refusal) {
  if (is_terminal(stdin)) {
    const auto first = read_hidden_line("Password: ", refusal);
    const auto second = first ? read_hidden_line("Password again: ", refusal) : std::nullopt;
    if (!second) return std::nullopt;
    if (*first != *second) {
      refusal = "the two passwords differ; nothing was written";
      return std::nullopt;
    }
    return first;
  }
  use_binary_mode(stdin);
  // Unbuffered, so that no buffer of the C library keeps a copy of the password.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  // Anything past a line and a half of the longest field is refused below anyway.
  common::SecretString input = read_stream(stdin, 4 * credentials::kMaxFieldLength);
  // No line at all is a script whose input broke off, not an empty password: that is an empty
  // line.
  if (input.empty()) {
    refusal =
        "standard input is empty; give the password as its first line (an empty line "
        "for an empty password)";
    return std::nullopt;
  }
  const std::size_t line_end = input.find('\n');
  if (line_end != std::string::npos) {
    if (line_end + 1 < input.size()) {
      refusal = "standard input holds more than one line; give the password alone";
      return std::nullopt;
    }
    input.resize(line_end);
    if (!input.empty() && input.back() == '\r') input.pop_back();
  }
  return input;
}

// `value` with its control bytes and backslashes written as \xNN and \\, so that a terminal shows
// every byte instead of obeying it, and the escapes cannot be confused with the value's bytes.
common::SecretString shown_on_terminal(std::string_view value) {
  common::SecretString shown;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      shown += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

int credentials_write(const CredentialsWriteOptions& options) {
  if (options.protect && system_data_protection() == nullptr) {
    return report(kExitRefused, credentials::kNoProtectionReason);
  }
  if (options.user.empty()) return report(kExitRefused, "the user name is empty");
  const std::optional<std::string> user = application_text(options.user);
  if (!user) {
    return report(kExitRefused,
                  "the user name holds a character that the ANSI code page, in which "
                  "applications read it, cannot represent");
  }
  if (const auto problem = credentials::credential_value_problem(*user)) {
    return report(kExitRefused, "the user name cannot be stored: " + *problem);
  }
  const bool to_stdout = options.output.empty() || options.output == "-";
  if (to_stdout && is_terminal(stdout)) {
    return report(kExitRefused,
                  "the credential file is binary; give -o FILE or redirect standard output");
  }
  const PathKind kind = to_stdout ? PathKind::kMissing : path_kind(options.output);
  if (kind != PathKind::kMissing) {
    // Renaming over a device or a directory would replace it, not write to it.
    if (kind != PathKind::kRegularFile) {
      return report(kExitRefused, options.output + " exists and is not a regular file");
    }
    if (!options.force) {
      return report(kExitRefused, options.output + " exists; add --force to replace it");
    }
  }

  std::string refusal;
  const std::optional<common::SecretString> password = password_from_input(refusal);
  if (!password) return report(kExitRefused, refusal);
  if (const auto problem = credentials::credential_value_problem(*password)) {
    return report(kExitRefused, "the password cannot be stored: " + *problem);
  }
  const common::SecretString plain = credentials::credential_file_content(*user, *password);
  std::optional<std::string> protected_content;
  if (options.protect) {
    std::string error;
    protected_content = credentials::protected_credential_content(system_data_protection(), plain,
                                                                  *options.protect, error);
    if (!protected_content) return report(kExitFailure, "cannot protect the file: " + error);
  }
  const std::string_view content = protected_content ? *protected_content : plain.view();

  if (to_stdout) {
    use_binary_mode(stdout);
    if (!write_bytes(stdout, content) || std::fflush(stdout) != 0) {
      return report(kExitFailure, "cannot write to standard output");
    }
    return kExitSuccess;
  }
  const PublishResult result =
      publish_file(options.output, content, options.force, FileAccess::kOwnerOnly);
  switch (result.kind) {
    case PublishResult::kWritten:
      return kExitSuccess;
    case PublishResult::kTargetExists:
      return report(kExitRefused, options.output + " appeared meanwhile; it was left alone");
    case PublishResult::kFailed:
      break;
  }
  return report(kExitFailure, "cannot write " + options.output + ": " + result.error);
}

int credentials_read(const std::string& file, bool show_password) {
  std::string error;
  const std::optional<common::SecretString> file_bytes = read_file(file, error);
  if (!file_bytes) return report(kExitFailure, "cannot read " + file + ": " + error);
  const std::optional<common::SecretString> bytes =
      credentials::plain_credential_bytes(system_data_protection(), file, *file_bytes, error);
  if (!bytes) return report(kExitFailure, error);

  // The values come from the file as it is, through the reader the DLL runs.
  credentials::BytesCredentialSource source(*file_bytes);
  credentials::NoDataProtection no_protection;
  credentials::DataProtection* protection = system_data_protection();
  char user[credentials::kMaxFieldLength + 1];
  char password[credentials::kMaxFieldLength + 1];
  const common::WipeOnExit wipe_user(user, sizeof user);
  const common::WipeOnExit wipe_password(password, sizeof password);
  if (credentials::read_credentials(source, protection ? *protection : no_protection, user,
                                    password) != 0) {
    return report(kExitFailure, file + " cannot be opened on this machine or account");
  }
  // On a terminal a control byte would be obeyed instead of shown; a pipe gets the bytes.
  const bool escape = is_terminal(stdout);
  std::printf("%s\n", escape ? shown_on_terminal(user).c_str() : user);
  if (show_password) std::printf("%s\n", escape ? shown_on_terminal(password).c_str() : password);
  if (!credentials::credential_file_problems(*bytes).empty()) {
    report(kExitSuccess, "warning: " + file + " is not well formed; these are the values " +
                             "applications read from it ('tarn credentials check' says why)");
  }
  return std::fflush(stdout) == 0 ? kExitSuccess
                                  : report(kExitFailure, "cannot write to standard output");
}

int credentials_check(const std::string& file) {
  std::string error;
  const std::optional<common::SecretString> file_bytes = read_file(file, error);
  if (!file_bytes) return report(kExitFailure, "cannot read " + file + ": " + error);
  const std::optional<common::SecretString> bytes =
      credentials::plain_credential_bytes(system_data_protection(), file, *file_bytes, error);
  if (!bytes) {
    std::printf("%s\n", shown_text(error).c_str());
    return kExitFailure;
  }
  const std::string form =
      credentials::has_protected_header(*file_bytes)
          ? "protected form, " +
                credentials::scope_phrase(*credentials::protected_file(*file_bytes).scope)
          : "plain form (anyone who has the file can read it)";

  const auto problems = credentials::credential_file_problems(*bytes);
  if (problems.empty()) {
    credentials::CredentialFields fields = credentials::credential_fields(*bytes);
    std::printf("%s: well formed (user name of %zu bytes, password of %zu bytes), %s\n",
                shown_text(file).c_str(), fields.user.size(), fields.password.size(), form.c_str());
    common::wipe(fields.user.data(), fields.user.size());
    common::wipe(fields.password.data(), fields.password.size());
    return kExitSuccess;
  }
  std::printf("%s: not well formed\n", shown_text(file).c_str());
  for (const auto& problem : problems) {
    std::printf("  offset %zu: %s\n", problem.offset, problem.description.c_str());
  }
  return kExitFailure;
}

}  // namespace tarn::cli
