#include "credentials/check.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "cipher/cryptogram.h"
#include "credentials/protected_form.h"
#include "credentials/reader.h"
#include "credentials/writer.h"

namespace tarn::credentials {
namespace {

// `bytes` in double quotes, with anything but printable ASCII written as \xNN, so that a
// message shows exactly what the file holds.
std::string quoted(std::string_view bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text + "\"";
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string bytes_phrase(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace

std::optional<std::string> credential_value_problem(std::string_view value) {
  if (value.size() > kMaxFieldLength) {
    return "it is " + bytes_phrase(value.size()) + " long; a field holds at most " +
           std::to_string(kMaxFieldLength);
  }
  if (const std::size_t zero = value.find('\0'); zero != std::string_view::npos) {
    return "it holds a zero byte at position " + std::to_string(zero + 1) +
           ", where the reader would stop";
  }
  return std::nullopt;
}

std::vector<CredentialFileProblem> credential_file_problems(std::string_view file_bytes) {
  std::vector<CredentialFileProblem> problems;
  if (const std::size_t zero = file_bytes.find('\0'); zero != std::string_view::npos) {
    problems.push_back({zero, "a zero byte at offset " + std::to_string(zero) +
                                  " ends the text the reader sees; nothing after it is read"});
  }

  std::size_t offset = 0;
  bool complete = true;
  for (const char* field : {"user name", "password"}) {
    const std::string name = field;
    const std::size_t left = file_bytes.size() - offset;
    if (left < 2) {
      problems.push_back(
          {offset,
           file_bytes.empty() ? "the file is empty; it should begin with the user "
                                "name's length, two decimal digits"
           : left == 0
               ? "the file ends where the " + name + "'s length should follow, two decimal digits"
               : "the " + name + "'s length is cut off by the end of the file: " +
                     quoted(file_bytes.substr(offset)) + " where two decimal digits belong"});
      complete = false;
      break;
    }
    const std::string_view digits = file_bytes.substr(offset, 2);
    if (!is_digit(digits[0]) || !is_digit(digits[1])) {
      problems.push_back({offset, "the " + name + "'s length at offset " + std::to_string(offset) +
                                      " is " + quoted(digits) +
                                      "; it must be two decimal digits, such as \"07\""});
      complete = false;
      break;
    }
    const auto length = static_cast<std::size_t>((digits[0] - '0') * 10 + (digits[1] - '0'));
    offset += 2;
    if (file_bytes.size() - offset < length) {
      problems.push_back({offset, "the " + name + " should be " + bytes_phrase(length) +
                                      " long from offset " + std::to_string(offset) +
                                      ", but the file ends after " +
                                      bytes_phrase(file_bytes.size() - offset)});
      complete = false;
      break;
    }
    offset += length;
  }
  if (complete && offset < file_bytes.size()) {
    problems.push_back({offset, bytes_phrase(file_bytes.size() - offset) +
                                    " follow the password from offset " + std::to_string(offset) +
                                    "; a credential file ends right after the password"});
  }
  std::stable_sort(problems.begin(), problems.end(),
                   [](const auto& a, const auto& b) { return a.offset < b.offset; });
  return problems;
}

std::optional<std::string> protected_file_problem(std::string_view file_bytes) {
  const auto byte = [&](std::size_t offset) {
    return static_cast<unsigned int>(static_cast<unsigned char>(file_bytes[offset]));
  };
  const auto blob_length = [&] { return byte(6) | byte(7) << 8; };
  const std::size_t after_header =
      file_bytes.size() - std::min(file_bytes.size(), kProtectedHeaderLength);
  switch (protected_file(file_bytes).fault) {
    case ProtectedFileFault::none:
      return std::nullopt;
    case ProtectedFileFault::cut_header:
      return "the file ends after " + bytes_phrase(file_bytes.size()) + ", inside its " +
             std::to_string(kProtectedHeaderLength) + "-byte header";
    case ProtectedFileFault::unknown_version:
      return "its header is of version " + std::to_string(byte(4)) + "; this tool knows version " +
             std::to_string(kProtectedVersion);
    case ProtectedFileFault::unknown_scope:
      return "its header's scope is " + quoted(file_bytes.substr(5, 1)) +
             ", neither \"U\" (user) nor \"M\" (machine)";
    case ProtectedFileFault::blob_too_long:
      return "its header gives the protected data " + bytes_phrase(blob_length()) +
             "; a credential file holds at most " + std::to_string(kMaxProtectedBlobLength);
    case ProtectedFileFault::cut_blob:
      return "the protected data should be " + bytes_phrase(blob_length()) +
             " long, but the file ends after " + bytes_phrase(after_header);
    case ProtectedFileFault::bytes_after_blob:
      return bytes_phrase(after_header - blob_length()) + " follow the protected data of " +
             bytes_phrase(blob_length());
  }
  return std::nullopt;
}

std::optional<common::SecretString> plain_credential_bytes(DataProtection* protection,
                                                           const std::string& file,
                                                           std::string_view bytes,
                                                           std::string& why) {
  if (!has_protected_header(bytes)) return common::SecretString(bytes);
  if (const auto problem = protected_file_problem(bytes)) {
    why = file + " is a damaged protected credential file: " + *problem;
    return std::nullopt;
  }
  const ProtectedFile protected_file = credentials::protected_file(bytes);
  const std::string what =
      file + " is a protected credential file, " + scope_phrase(*protected_file.scope);
  if (protection == nullptr) {
    why = what + "; it opens only on Windows, on the machine that protected it";
    return std::nullopt;
  }
  std::optional<common::SecretString> plain;
  protection->unprotect(protected_file.blob, protection_entropy(*protected_file.scope),
                        [&](std::string_view bytes) { plain.emplace(bytes); });
  if (!plain) {
    why = what +
          ", and this machine or account cannot open it: it was protected on another "
          "machine or for another account, or changed since";
  }
  return plain;
}

}  // namespace tarn::credentials
