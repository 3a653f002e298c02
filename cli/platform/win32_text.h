// Text between the system and the tool on Windows: the tool's UTF-8 in UTF-16 for the wide calls
// and back, exactly or not at all; values and reports in the ANSI code page; the system's error
// messages. Shared by the platform's Windows files.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/win32_code_page.h"
#include "common/win32_system_message.h"

namespace tarn::cli {

// `utf8` in UTF-16, as the wide calls take it; nothing when it is no valid UTF-8, which names no
// file and no text a user typed.
inline std::optional<std::wstring> wide_of(std::string_view utf8) {
  std::wstring wide;
  if (!common::from_code_page(CP_UTF8, utf8, wide)) return std::nullopt;
  return wide;
}

// `wide` in UTF-8; nothing when it holds a lone surrogate, which UTF-8 cannot carry.
inline std::optional<std::string> utf8_of(std::wstring_view wide) {
  std::string utf8;
  if (!common::to_code_page(CP_UTF8, wide, utf8)) return std::nullopt;
  return utf8;
}

// `wide` in the ANSI code page, or nothing when a character of it has no exact form there: the
// conversion would put "?" (or a look-alike) in its place, and a different text would be used.
// `ReadBack` holds the text read back for the check (common/win32_code_page.h).
template <class String = std::string, class ReadBack = std::wstring>
std::optional<String> to_ansi(std::wstring_view wide) {
  String ansi;
  if (!common::to_code_page<String, ReadBack>(GetACP(), wide, ansi)) return std::nullopt;
  return ansi;
}

// `wide` in the ANSI code page as the tool's reports show it: exactly where it can be, else with
// the code page's default character for what has no form there, and no best-fit look-alike.
inline std::string shown_in_ansi(std::wstring_view wide) {
  if (std::optional<std::string> exact = to_ansi(wide)) return *exact;
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                         0, nullptr, nullptr);
  std::string shown(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, shown.data(), length,
                      nullptr, nullptr);
  return shown;
}

// `wide` in UTF-8 for showing only: a lone surrogate becomes U+FFFD.
inline std::string utf8_replacing(std::wstring_view wide) {
  if (std::optional<std::string> exact = utf8_of(wide)) return *exact;
  const int size = static_cast<int>(wide.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// The system's text for `code` in UTF-8, as the tool's texts are, or its number where the system
// has none.
inline std::string system_message(DWORD code) {
  wchar_t room[1024];
  const std::wstring_view text = common::system_message(code, room);
  return text.empty() ? "error " + std::to_string(code) : utf8_replacing(text);
}

inline std::string ansi_code_page_name() {
  return "the ANSI code page " + std::to_string(GetACP());
}

}  // namespace tarn::cli
