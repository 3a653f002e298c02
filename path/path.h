// Path rules for UTF-16 paths, which look for separators one code unit at a time: backslash and
// forward slash count only as whole units, so neither a surrogate half nor a unit such as U+5C5C
// (whose bytes are 0x5C 0x5C) is ever a separator. ANSI paths reach these rules only after the
// export has converted them, so a double-byte character whose second byte is 0x5C is one unit
// here and no separator. The command-line tool's paths, which it holds in UTF-8, are joined by
// the one rule at the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarn::path {

inline constexpr std::size_t kNotFound = std::u16string_view::npos;

// The prefixes of the long form, which the platform takes verbatim up to 32,767 characters, and
// of the device form, which it parses.
inline constexpr std::u16string_view kLongPrefix = u"\\\\?\\";
inline constexpr std::u16string_view kLongSharePrefix = u"\\\\?\\UNC\\";
inline constexpr std::u16string_view kDevicePrefix = u"\\\\.\\";

// Letters compared as the file system compares names: ASCII letters of either case alike.
char16_t fold_case(char16_t unit);
bool same_ignoring_case(std::u16string_view a, std::u16string_view b);

// Whether `unit` can name a drive ("C" in "C:").
bool is_drive_letter(char16_t unit);
// Whether `path` starts with a drive: a letter and a colon ("C:", "c:\a", "C:a").
bool starts_with_drive(std::u16string_view path);

// Whether `path` is a bare file name, with neither separator nor colon: a module loaded by such a
// name is searched for in several folders, the application's and the PATH's among them.
bool is_bare_name(std::u16string_view path);
// Whether `path` is absolute, so that no current directory takes part in it: a drive, a colon
// and a separator ("C:\x"), or two separators ("\\server\share", "\\?\C:\x"). "C:x" and "\x"
// are relative to a current directory.
bool is_absolute(std::u16string_view path);

// The long form of a full path: "C:\a" becomes "\\?\C:\a", "\\server\share\a" becomes
// "\\?\UNC\server\share\a". A path in the long or the device form, or of no such form, stays.
std::u16string with_long_prefix(std::u16string_view full_path);
// The ordinary form of a path in the long form, as two views to be written one after the other:
// "\\?\C:\a" is "" and "C:\a", "\\?\UNC\server\share\a" (the "UNC" in either case) is "\" and
// "\server\share\a". A long form of anything else ("\\?\Volume{...}\a", "\\?\GLOBALROOT\...")
// has no ordinary form and stays whole, as does every other path. Views, so that the failure
// record can write it without allocating.
struct OrdinaryForm {
  std::u16string_view lead;
  std::u16string_view rest;
};
OrdinaryForm ordinary_form(std::u16string_view path);
// Turns a long form back into its ordinary form (above), in place, so a listing that turns every
// path back allocates nothing per entry.
void drop_long_prefix(std::u16string& path);
// Writes a path in the device form ("\\.\C:\a") in the long form ("\\?\C:\a"), in place: both name
// the same, but the device form is parsed (a trailing dot or space dropped, a device name taken
// as the device) where the long form is taken as it stands. Any other path stays.
void device_to_long_form(std::u16string& path);

// Offset of the last backslash, or kNotFound.
std::size_t last_backslash(std::u16string_view path);

// Offset of the last backslash or forward slash, whichever stands later, or kNotFound.
std::size_t last_separator(std::u16string_view path);

// Whether the last unit is a backslash (or, for the second, either separator).
bool ends_with_backslash(std::u16string_view path);
bool ends_with_separator(std::u16string_view path);

// Removes one final backslash; one before it stays.
void drop_trailing_backslash(std::u16string& path);

// The path up to, and not including, its last backslash; empty when it holds none. Forward
// slashes do not count: this is how directory creation walks up its levels.
std::u16string_view parent_directory(std::u16string_view path);

// The folder of a pattern's full path, as it is opened and as the paths of its entries begin:
// the text before its last separator of either kind, then a backslash, unless that text ends in
// a separator already ("C:\work\*.txt" gives "C:\work\", "C:\a/b" gives "C:\a\", "C:\*.*" and
// "C:\\*" give "C:\"). A path with no separator is taken whole, as a folder.
std::u16string pattern_folder(std::u16string_view full_pattern);

// The pattern's last part when it is a mask that ends in a dot ("*.", "a?."), else empty. The
// search reads that dot ("*." matches the names without an extension), and a full path drops it,
// so such a mask is asked of the search as the caller wrote it.
std::u16string_view dotted_mask(std::u16string_view pattern);

// Whether `path` names a whole drive or share rather than a directory on it: the empty path, a
// lone separator, "X:" or "X:\", "\\server\share" with or without a trailing separator, and the
// device forms "\\?\X:\" and "\\?\UNC\server\share". Relative paths other than the empty one
// are not judged: resolve them to full paths first.
bool names_root(std::u16string_view path);

// The length of the root of a full path that the platform cannot create or remove: "X:\" (3),
// "\\server\share\" and the device forms "\\?\X:\" and "\\?\UNC\server\share\", each with its
// final separator when there is one. 0 for a path of no such form.
std::size_t root_length(std::u16string_view full_path);

// The longest name a volume gives a directory entry, in UTF-16 units (NTFS's limit; the others
// allow less).
inline constexpr std::size_t kMaxNameUnits = 255;

// Whether `name`, as a directory listing gave it, can stand as one component of a path and name
// that entry only: not empty, at most kMaxNameUnits units, no "." or "..", and none of the
// characters a path uses for something else (the separators, the stream colon, the wildcards
// "*" and "?" with their DOS forms "<", ">" and the quote, the pipe) nor a control character
// (NUL included). A share, a user-mode file system or a damaged volume can list any of these: a
// path built from such a name opens a stream, a file in another folder, or a pattern. A name
// that path parsing changes (below) is plain by this rule: only the "\?" form or a handle takes
// it as it stands.
bool is_plain_name(std::u16string_view name);

// Whether the platform's path parsing would change `name` as the last component of an ordinary
// path ("C:\dir\name"), so that the path would open something other than the entry of that name:
// a name ending in a dot or a space loses them (and opens the file without them), and a DOS
// device name opens the device. The device names are AUX, CON, CONIN$, CONOUT$, NUL, PRN, COM1 to
// COM9 and LPT1 to LPT9, also with a superscript 1, 2 or 3 for the digit, in any case, alone or
// before an extension, with spaces before the extension ("nul .txt"). Only the "\\?\" form is
// taken as it stands.
bool parsing_changes_name(std::u16string_view name);

// The systems whose rules `in_folder` follows.
enum class System { kPosix, kWindows };

// The path of `name` inside `folder`, for paths held as UTF-8, as the command-line tool holds
// them: the folder, the system's separator unless the folder ends in one already, then the name.
// On Windows either slash ends a folder, and so does the colon of a bare drive ("C:" and "x"
// give "C:x", in that drive's current folder, as "C:" named it). An empty folder gives the name
// alone. UTF-8 puts no ASCII byte inside a longer character, so a last byte that reads as a
// separator is one.
std::string in_folder(std::string_view folder, std::string_view name, System system);

}  // namespace tarn::path
