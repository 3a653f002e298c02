// The separator rules of path.h, written once over a character walk: ANSI strings step by the
// lead-byte table of their code page, UTF-16 strings one code unit at a time. Shared by the
// ANSI forms (path.cpp) and the UTF-16 forms (wide_path.cpp), which live in files of their own so
// that a module using only one width links only that one.
#pragma once

#include <string_view>
#include <vector>

#include "text/lead_bytes.h"
#include "text/path.h"

namespace tarn::text::rules {
// How a string steps from one character to the next. ANSI strings go by the lead-byte table of
// their code page: a lead byte and the byte after it make one character, and a lead byte at the
// very end stands alone. UTF-16 strings go one code unit at a time: separators and drive letters
// are single units, and no unit of a surrogate pair equals one.
class AnsiCharacters {
 public:
  using Char = char;
  explicit AnsiCharacters(const LeadByteTable& lead) : lead_(lead) {}
  std::size_t width(std::string_view path, std::size_t i) const {
    return (lead_.is_lead(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) ? 2 : 1;
  }

 private:
  const LeadByteTable& lead_;
};

class Utf16Units {
 public:
  using Char = char16_t;
  std::size_t width(std::u16string_view, std::size_t) const { return 1; }
};

template <class Char>
bool is_separator(Char c) {
  return c == Char('\\') || c == Char('/');
}

// Calls visit(offset, first unit) for every character.
template <class Characters, class Visit>
void for_each_character(std::basic_string_view<typename Characters::Char> path,
                        const Characters& characters, Visit visit) {
  for (std::size_t i = 0; i < path.size(); i += characters.width(path, i)) visit(i, path[i]);
}

template <class Characters, class Predicate>
std::size_t last_character_where(std::basic_string_view<typename Characters::Char> path,
                                 const Characters& characters, Predicate matches) {
  std::size_t found = kNotFound;
  for_each_character(path, characters, [&](std::size_t offset, auto c) {
    if (matches(c)) found = offset;
  });
  return found;
}

template <class Characters>
std::size_t last_character_start(std::basic_string_view<typename Characters::Char> path,
                                 const Characters& characters) {
  return last_character_where(path, characters, [](auto) { return true; });
}

template <class Characters>
std::size_t last_backslash_in(std::basic_string_view<typename Characters::Char> path,
                              const Characters& characters) {
  using Char = typename Characters::Char;
  return last_character_where(path, characters, [](Char c) { return c == Char('\\'); });
}

template <class Characters>
std::size_t last_separator_in(std::basic_string_view<typename Characters::Char> path,
                              const Characters& characters) {
  return last_character_where(path, characters, is_separator<typename Characters::Char>);
}

template <class Characters>
bool ends_with_backslash_in(std::basic_string_view<typename Characters::Char> path,
                            const Characters& characters) {
  const std::size_t last = last_character_start(path, characters);
  return last != kNotFound && last + 1 == path.size() && path[last] == '\\';
}

template <class Characters>
bool ends_with_separator_in(std::basic_string_view<typename Characters::Char> path,
                            const Characters& characters) {
  const std::size_t last = last_character_start(path, characters);
  return last != kNotFound && last + 1 == path.size() && is_separator(path[last]);
}

// The non-empty components between separators.
template <class Characters>
auto components(std::basic_string_view<typename Characters::Char> path,
                const Characters& characters) {
  std::vector<std::basic_string_view<typename Characters::Char>> parts;
  std::size_t start = 0;
  for_each_character(path, characters, [&](std::size_t offset, auto c) {
    if (!is_separator(c)) return;
    if (offset > start) parts.push_back(path.substr(start, offset - start));
    start = offset + 1;
  });
  if (start < path.size()) parts.push_back(path.substr(start));
  return parts;
}

template <class Char>
bool equals_ignoring_case(std::basic_string_view<Char> a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](Char c) { return (c >= 'A' && c <= 'Z') ? Char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(Char(b[i]))) return false;
  }
  return true;
}

template <class Char>
bool is_drive(std::basic_string_view<Char> part) {
  const Char letter = part.size() == 2 ? part[0] : Char(0);
  return ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && part[1] == ':';
}

template <class Char>
bool is_question_or_dot(std::basic_string_view<Char> part) {
  return part.size() == 1 && (part[0] == '?' || part[0] == '.');
}

template <class Characters>
bool names_root_in(std::basic_string_view<typename Characters::Char> path,
                   const Characters& characters) {
  const auto parts = components(path, characters);
  const bool network = path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
  if (!network) {
    // "", "\", "X:", "X:\" and "X:" followed by separators only.
    return parts.empty() || (parts.size() == 1 && is_drive(parts[0]) && path.size() >= 2 &&
                             path.substr(0, 2) == parts[0]);
  }
  if (!parts.empty() && is_question_or_dot(parts[0])) {
    // Device forms: "\\?\X:" or a volume name stands for a drive, "\\?\UNC\server\share" for a
    // share.
    if (parts.size() >= 2 && equals_ignoring_case(parts[1], "UNC")) return parts.size() <= 4;
    return parts.size() <= 2;
  }
  return parts.size() <= 2;  // "\\server" or "\\server\share"
}

}  // namespace tarn::text::rules
