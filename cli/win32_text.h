// Text between the system and the tool on Windows: system error messages, and wide strings in
// the ANSI code page, exactly or not at all. Shared by the platform's Windows files.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace tarn::cli {

inline std::string system_message(DWORD code) {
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

inline std::string ansi_code_page_name() {
  return "the ANSI code page " + std::to_string(GetACP());
}

}  // namespace tarn::cli
