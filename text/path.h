// Path rules that look for separators character by character: backslash and forward slash count
// only where they are a whole character. In an ANSI string that means never as the second byte
// of a double-byte character; in a UTF-16 string every code unit is tested whole, so neither a
// surrogate half nor a unit such as U+5C5C (whose bytes are 0x5C 0x5C) is ever a separator.
//
// Each rule comes in two forms, ANSI (with the lead-byte table of its code page) and UTF-16,
// over one implementation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/lead_bytes.h"

namespace tarn::text {

inline constexpr std::size_t kNotFound = std::string_view::npos;

// Offset of the last backslash character, or kNotFound.
std::size_t last_backslash(std::string_view path, const LeadByteTable& lead);
std::size_t last_backslash(std::u16string_view path);

// Offset of the last backslash or forward slash character, whichever stands later, or kNotFound.
std::size_t last_separator(std::string_view path, const LeadByteTable& lead);
std::size_t last_separator(std::u16string_view path);

// Whether the last character is a backslash (or, for the second, either separator).
bool ends_with_backslash(std::string_view path, const LeadByteTable& lead);
bool ends_with_backslash(std::u16string_view path);
bool ends_with_separator(std::string_view path, const LeadByteTable& lead);
bool ends_with_separator(std::u16string_view path);

// Removes one final backslash character; one before it stays.
void drop_trailing_backslash(std::string& path, const LeadByteTable& lead);
void drop_trailing_backslash(std::u16string& path);

// The path up to, and not including, its last backslash; empty when it holds none. Forward
// slashes do not count: this is how directory creation walks up its levels.
std::string_view parent_directory(std::string_view path, const LeadByteTable& lead);
std::u16string_view parent_directory(std::u16string_view path);

// The directory part of a full path for the pattern finder: up to, and not including, its last
// separator of either kind; the whole path when it holds none.
std::string_view finder_root(std::string_view full_path, const LeadByteTable& lead);
std::u16string_view finder_root(std::u16string_view full_path);

// Whether `path` names a whole drive or share rather than a directory on it: the empty path, a
// lone separator, "X:" or "X:\", "\\server\share" with or without a trailing separator, and the
// device forms "\\?\X:\" and "\\?\UNC\server\share". Relative paths other than the empty one
// are not judged: resolve them to full paths first.
bool names_root(std::string_view path, const LeadByteTable& lead);
bool names_root(std::u16string_view path);

// The length of the root of a full path that the platform cannot create or remove: "X:\" (3),
// "\\server\share\" and the device forms "\\?\X:\" and "\\?\UNC\server\share\", each with its
// final separator when there is one. 0 for a path of no such form.
std::size_t root_length(std::u16string_view full_path);

}  // namespace tarn::text
