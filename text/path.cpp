#include "text/path.h"

#include <vector>

namespace tarn::text {
namespace {

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

bool equals_ignoring_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_drive(std::u16string_view part) {
  const char16_t letter = part.size() == 2 ? part[0] : u'\0';
  return ((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z')) &&
         part[1] == u':';
}

bool is_question_or_dot(std::u16string_view part) {
  return part.size() == 1 && (part[0] == u'?' || part[0] == u'.');
}

// The non-empty components between separators.
std::vector<std::u16string_view> components(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (!is_separator(path[i])) continue;
    if (i > start) parts.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  if (start < path.size()) parts.push_back(path.substr(start));
  return parts;
}

// The offset just past the `count`-th separator at or after `from`, or the whole length.
std::size_t past_separators(std::u16string_view path, std::size_t from, int count) {
  for (std::size_t i = from; i < path.size(); ++i) {
    if (is_separator(path[i]) && --count == 0) return i + 1;
  }
  return path.size();
}

}  // namespace

std::size_t last_backslash(std::u16string_view path) { return path.rfind(u'\\'); }

std::size_t last_separator(std::u16string_view path) { return path.find_last_of(u"\\/"); }

bool ends_with_backslash(std::u16string_view path) { return path.ends_with(u'\\'); }

bool ends_with_separator(std::u16string_view path) {
  return !path.empty() && is_separator(path.back());
}

void drop_trailing_backslash(std::u16string& path) {
  if (ends_with_backslash(path)) path.pop_back();
}

std::u16string_view parent_directory(std::u16string_view path) {
  const std::size_t cut = last_backslash(path);
  return cut == kNotFound ? std::u16string_view{} : path.substr(0, cut);
}

std::u16string_view finder_root(std::u16string_view full_path) {
  const std::size_t cut = last_separator(full_path);
  return cut == kNotFound ? full_path : full_path.substr(0, cut);
}

bool names_root(std::u16string_view path) {
  const auto parts = components(path);
  const bool network = path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
  if (!network) {
    // "", "\", "X:", "X:\" and "X:" followed by separators only.
    return parts.empty() || (parts.size() == 1 && is_drive(parts[0]) && path.size() >= 2 &&
                             path.substr(0, 2) == parts[0]);
  }
  if (!parts.empty() && is_question_or_dot(parts[0])) {
    // Device forms: "\\?\X:" or a volume name stands for a drive, "\\?\UNC\server\share" for a
    // share.
    if (parts.size() >= 2 && equals_ignoring_case(parts[1], u"UNC")) return parts.size() <= 4;
    return parts.size() <= 2;
  }
  return parts.size() <= 2;  // "\\server" or "\\server\share"
}

std::size_t root_length(std::u16string_view path) {
  const auto starts = [&](std::u16string_view prefix) {
    return path.size() >= prefix.size() &&
           equals_ignoring_case(path.substr(0, prefix.size()), prefix);
  };
  auto drive_root = [&](std::size_t at) -> std::size_t {
    if (!is_drive(path.substr(at, 2))) return 0;
    return at + (path.size() > at + 2 && is_separator(path[at + 2]) ? 3 : 2);
  };
  if (starts(u"\\\\?\\UNC\\")) return past_separators(path, 8, 2);
  if (starts(u"\\\\?\\") || starts(u"\\\\.\\")) return drive_root(4);
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    return past_separators(path, 2, 2);
  }
  return drive_root(0);
}

namespace {

// COM and LPT take a digit 1 to 9 or a superscript 1, 2 or 3 (U+00B9, U+00B2, U+00B3), which
// the platform counts as digits too.
bool is_port_digit(char16_t unit) {
  return (unit >= u'1' && unit <= u'9') || unit == u'\u00B9' || unit == u'\u00B2' ||
         unit == u'\u00B3';
}

bool is_device_name(std::u16string_view base) {
  for (const std::u16string_view device : {u"AUX", u"CON", u"CONIN$", u"CONOUT$", u"NUL", u"PRN"}) {
    if (equals_ignoring_case(base, device)) return true;
  }
  return base.size() == 4 &&
         (equals_ignoring_case(base.substr(0, 3), u"COM") ||
          equals_ignoring_case(base.substr(0, 3), u"LPT")) &&
         is_port_digit(base[3]);
}

}  // namespace

bool path_parsing_changes_name(std::u16string_view name) {
  if (name.empty()) return false;
  if (name.back() == u'.' || name.back() == u' ') return true;
  // Windows 10 and earlier compare what stands before the first dot (or colon), without the
  // spaces that end it; Windows 11 compares the whole name without trailing dots and spaces,
  // which the test above has already refused.
  std::u16string_view base = name.substr(0, name.find_first_of(u".:"));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  return is_device_name(base);
}

}  // namespace tarn::text
