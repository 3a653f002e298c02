#include "path/path.h"

#include <algorithm>
#include <vector>

namespace tarn::path {
namespace {

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

bool is_drive(std::u16string_view part) { return part.size() == 2 && starts_with_drive(part); }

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

char16_t fold_case(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

bool same_ignoring_case(std::u16string_view a, std::u16string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char16_t x, char16_t y) { return fold_case(x) == fold_case(y); });
}

bool is_drive_letter(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

bool starts_with_drive(std::u16string_view path) {
  return path.size() >= 2 && is_drive_letter(path[0]) && path[1] == u':';
}

bool is_bare_name(std::u16string_view path) {
  return !path.empty() && std::none_of(path.begin(), path.end(), [](char16_t unit) {
    return is_separator(unit) || unit == u':';
  });
}

bool is_absolute(std::u16string_view path) {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) return true;
  return starts_with_drive(path) && path.size() >= 3 && is_separator(path[2]);
}

std::u16string with_long_prefix(std::u16string_view full_path) {
  std::u16string result;
  if (full_path.starts_with(kDevicePrefix) || full_path.starts_with(kLongPrefix)) {
    result.assign(full_path);
  } else if (full_path.size() >= 2 && full_path[0] == u'\\' && full_path[1] == u'\\') {
    result.reserve(kLongSharePrefix.size() + full_path.size());
    result.append(kLongSharePrefix).append(full_path.substr(2));
  } else if (starts_with_drive(full_path)) {
    result.reserve(kLongPrefix.size() + full_path.size());
    result.append(kLongPrefix).append(full_path);
  } else {
    result.assign(full_path);
  }
  return result;
}

OrdinaryForm ordinary_form(std::u16string_view path) {
  if (path.size() >= kLongSharePrefix.size() &&
      same_ignoring_case(path.substr(0, kLongSharePrefix.size()), kLongSharePrefix)) {
    // The share's two leading backslashes: one written as the lead, one kept from the prefix.
    return {u"\\", path.substr(kLongSharePrefix.size() - 1)};
  }
  if (path.starts_with(kLongPrefix) && starts_with_drive(path.substr(kLongPrefix.size()))) {
    return {{}, path.substr(kLongPrefix.size())};
  }
  return {{}, path};
}

void drop_long_prefix(std::u16string& path) {
  const OrdinaryForm form = ordinary_form(path);
  const std::size_t dropped = path.size() - form.lead.size() - form.rest.size();
  if (dropped == 0) return;
  path.replace(0, dropped + form.lead.size(), form.lead);
}

void device_to_long_form(std::u16string& path) {
  if (path.starts_with(kDevicePrefix)) path[2] = kLongPrefix[2];
}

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

std::u16string pattern_folder(std::u16string_view full_pattern) {
  std::u16string folder(full_pattern.substr(0, last_separator(full_pattern)));
  if (!ends_with_separator(folder)) folder.push_back(u'\\');
  return folder;
}

std::u16string_view dotted_mask(std::u16string_view pattern) {
  const std::size_t separator = last_separator(pattern);
  std::u16string_view mask = separator == kNotFound ? pattern : pattern.substr(separator + 1);
  if (separator == kNotFound && mask.size() >= 2 && mask[1] == u':') mask.remove_prefix(2);
  const bool wildcard = mask.find_first_of(u"*?") != std::u16string_view::npos;
  return wildcard && mask.ends_with(u'.') ? mask : std::u16string_view();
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
    if (parts.size() >= 2 && same_ignoring_case(parts[1], u"UNC")) return parts.size() <= 4;
    return parts.size() <= 2;
  }
  return parts.size() <= 2;  // "\\server" or "\\server\share"
}

std::size_t root_length(std::u16string_view path) {
  const auto starts = [&](std::u16string_view prefix) {
    return path.size() >= prefix.size() &&
           same_ignoring_case(path.substr(0, prefix.size()), prefix);
  };
  auto drive_root = [&](std::size_t at) -> std::size_t {
    if (!is_drive(path.substr(at, 2))) return 0;
    return at + (path.size() > at + 2 && is_separator(path[at + 2]) ? 3 : 2);
  };
  if (starts(kLongSharePrefix)) return past_separators(path, kLongSharePrefix.size(), 2);
  if (starts(kLongPrefix) || starts(kDevicePrefix)) return drive_root(kLongPrefix.size());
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
    if (same_ignoring_case(base, device)) return true;
  }
  return base.size() == 4 &&
         (same_ignoring_case(base.substr(0, 3), u"COM") ||
          same_ignoring_case(base.substr(0, 3), u"LPT")) &&
         is_port_digit(base[3]);
}

}  // namespace

bool is_plain_name(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxNameUnits || name == u"." || name == u"..") return false;
  return std::none_of(name.begin(), name.end(), [](char16_t unit) {
    return unit < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(unit) != kNotFound;
  });
}

bool parsing_changes_name(std::u16string_view name) {
  if (name.empty()) return false;
  if (name.back() == u'.' || name.back() == u' ') return true;
  // Windows 10 and earlier compare what stands before the first dot (or colon), without the
  // spaces that end it; Windows 11 compares the whole name without trailing dots and spaces,
  // which the test above has already refused.
  std::u16string_view base = name.substr(0, name.find_first_of(u".:"));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  return is_device_name(base);
}

std::string in_folder(std::string_view folder, std::string_view name, System system) {
  if (folder.empty()) return std::string(name);
  const char last = folder.back();
  const bool ends_folder =
      last == '/' || (system == System::kWindows && (last == '\\' || last == ':'));
  std::string path(folder);
  if (!ends_folder) path += system == System::kWindows ? '\\' : '/';
  return path.append(name);
}

}  // namespace tarn::path
