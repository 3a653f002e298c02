#include "credentials/reader.h"

#include <utility>

#include "cipher/cryptogram.h"
#include "credentials/protected_form.h"

namespace tarn::credentials {
namespace {

// The piece of `text` at `start` of `count` bytes, with negative values taken as 0 and the
// piece cut at the end of the text: the rule the stored files have always been read by.
std::string_view piece(std::string_view text, long start, long count) {
  const long length = static_cast<long>(text.size());
  if (start < 0) start = 0;
  if (count < 0) count = 0;
  if (start > length) return {};
  if (start + count > length) count = length - start;
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
}

// atoi in the "C" locale over a piece of at most two bytes: blanks, an optional sign, digits.
long length_value(std::string_view digits) {
  std::size_t i = 0;
  while (i < digits.size() && (digits[i] == ' ' || (digits[i] >= '\t' && digits[i] <= '\r'))) {
    ++i;
  }
  bool negative = false;
  if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) {
    negative = digits[i] == '-';
    ++i;
  }
  long value = 0;
  for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
    value = value * 10 + (digits[i] - '0');
  }
  return negative ? -value : value;
}

// The two enciphered fields as pieces of `file_bytes`, which must outlive them.
std::pair<std::string_view, std::string_view> field_pieces(std::string_view file_bytes) {
  const std::string_view text = file_bytes.substr(0, file_bytes.find('\0'));
  const long user_length = length_value(piece(text, 0, 2));
  const std::string_view user = piece(text, 2, user_length);
  const long password_length = length_value(piece(text, user_length + 2, 2));
  return {user, piece(text, user_length + 4, password_length)};
}

// Copies the fields of the plain form `file_bytes` into the caller's buffers and deciphers them
// there. Nothing is allocated, so plain bytes that must not linger are copied nowhere else.
void write_fields(std::string_view file_bytes, char* user, char* password) {
  const auto [user_piece, password_piece] = field_pieces(file_bytes);
  // Both copies are made before either is deciphered, as callers have always seen it.
  // copy(), not memcpy: an empty piece may have no data pointer at all.
  user[user_piece.copy(user, user_piece.size())] = '\0';
  password[password_piece.copy(password, password_piece.size())] = '\0';
  cipher::cryptogram(user, kCredentialKey);
  cipher::cryptogram(password, kCredentialKey);
}

}  // namespace

CredentialFields credential_fields(std::string_view file_bytes) {
  const auto [user, password] = field_pieces(file_bytes);
  return {std::string(user), std::string(password)};
}

int read_credentials(CredentialSource& source, DataProtection& protection, char* user,
                     char* password) {
  const std::optional<common::SecretString> bytes = source.read_prefix(kCredentialReadLimit);
  if (!bytes) return -1;
  if (!has_protected_header(*bytes)) {
    write_fields(*bytes, user, password);
    return 0;
  }
  const ProtectedFile file = protected_file(*bytes);
  if (file.fault != ProtectedFileFault::none) return -1;
  const bool opened =
      protection.unprotect(file.blob, protection_entropy(*file.scope),
                           [&](std::string_view plain) { write_fields(plain, user, password); });
  return opened ? 0 : -1;
}

}  // namespace tarn::credentials
