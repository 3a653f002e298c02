#include "text/path.h"

#include "text/path_rules.h"

namespace tarn::text {

using namespace rules;

std::size_t last_backslash(std::string_view path, const LeadByteTable& lead) {
  return last_backslash_in(path, AnsiCharacters(lead));
}

std::size_t last_separator(std::string_view path, const LeadByteTable& lead) {
  return last_separator_in(path, AnsiCharacters(lead));
}

bool ends_with_backslash(std::string_view path, const LeadByteTable& lead) {
  return ends_with_backslash_in(path, AnsiCharacters(lead));
}

bool ends_with_separator(std::string_view path, const LeadByteTable& lead) {
  return ends_with_separator_in(path, AnsiCharacters(lead));
}

void drop_trailing_backslash(std::string& path, const LeadByteTable& lead) {
  if (ends_with_backslash(path, lead)) path.pop_back();
}

std::string_view parent_directory(std::string_view path, const LeadByteTable& lead) {
  const std::size_t cut = last_backslash(path, lead);
  return cut == kNotFound ? std::string_view{} : path.substr(0, cut);
}

std::string_view finder_root(std::string_view full_path, const LeadByteTable& lead) {
  const std::size_t cut = last_separator(full_path, lead);
  return cut == kNotFound ? full_path : full_path.substr(0, cut);
}

bool names_root(std::string_view path, const LeadByteTable& lead) {
  return names_root_in(path, AnsiCharacters(lead));
}

}  // namespace tarn::text
