// Text between UTF-16 and a Windows code page, exactly or not at all: the one conversion that
// tarn.dll's file calls and the tool's arguments, listings and passwords go through. A text goes
// into the code page only where its bytes read back as the same text, so no character comes out
// as "?", as a best-fit look-alike (a fullwidth reverse solidus as a separator) or, under UTF-8,
// as U+FFFD for a lone surrogate; and a byte sequence the code page does not define is refused
// instead of becoming its default character, which may be "?", a wildcard.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace tarn::common {

// The code page the "A" file calls read and write names in: the ANSI one, or the OEM one after
// SetFileApisToOEM.
inline UINT file_code_page() { return AreFileApisANSI() ? GetACP() : GetOEMCP(); }

// ASCII is itself in every code page these conversions take.
template <class Char>
bool is_ascii(std::basic_string_view<Char> text) {
  return std::all_of(text.begin(), text.end(), [](Char c) { return (c & ~Char(0x7F)) == 0; });
}

// `text` from `code_page` into `out`, a string of UTF-16 units (wchar_t or char16_t), as the "A"
// calls convert it. False, with `out` unspecified, when it holds a sequence the code page does
// not define.
template <class Units>
bool from_code_page(UINT code_page, std::string_view text, Units& out) {
  if (is_ascii(text)) {
    out.assign(text.begin(), text.end());
    return true;
  }
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return false;
  out.resize(static_cast<std::size_t>(length));
  return MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), size,
                             reinterpret_cast<wchar_t*>(out.data()), length) == length;
}

// `text` in `code_page` into `out`, a string of bytes. False, with `out` unspecified, when a
// character has no exact form there. `ReadBack` holds the text read back for the check; a caller
// converting a secret names a string that wipes itself.
template <class Bytes, class ReadBack = std::wstring>
bool to_code_page(UINT code_page, std::wstring_view text, Bytes& out) {
  if (is_ascii(text)) {
    out.assign(text.begin(), text.end());
    return true;
  }
  // UTF-8 takes neither flag nor the default-character report; every other code page is told
  // to map nothing by best fit.
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* report = utf8 ? nullptr : &used_default;
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(code_page, flags, text.data(), size, nullptr, 0, nullptr, report);
  if (length <= 0) return false;
  out.resize(static_cast<std::size_t>(length));
  if (WideCharToMultiByte(code_page, flags, text.data(), size, out.data(), length, nullptr,
                          report) != length ||
      used_default) {
    return false;
  }
  // Exact only when the bytes read back as the same text: this also catches a mapping that
  // the flag does not stop, and a lone surrogate that UTF-8 replaces.
  ReadBack back;
  back.resize(text.size() + 1);
  const int back_length = MultiByteToWideChar(code_page, 0, out.data(), length, back.data(),
                                              static_cast<int>(back.size()));
  return back_length == size && std::equal(text.begin(), text.end(), back.data());
}

}  // namespace tarn::common
