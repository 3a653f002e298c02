#include "fakes/fake_file_system.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace tarn::fakes {
namespace {

template <std::size_t Size>
void copy_name(const std::string& narrow, char16_t (&wide)[Size]) {
  const std::u16string name = utf16(narrow);
  const std::size_t length = std::min(name.size(), Size - 1);
  std::copy_n(name.begin(), length, wide);
  wide[length] = u'\0';
}

void take_entry(const FakeTree::Found& found, fsutil::FindEntry& entry) {
  entry.attributes = found.attributes;
  copy_name(found.name, entry.name);
  copy_name(found.short_name, entry.short_name);
}

// Converts `in` with iconv from one code page to another; false at the first sequence the
// target cannot take or the source does not define. On such a unit, `replace` (when set) writes
// a '?' and goes on one unit of `unit` bytes later, as a default character would.
bool convert(const std::string& from, const std::string& to, std::string_view in, std::string& out,
             std::size_t unit = 0) {
  out.clear();
  iconv_t opened = iconv_open(to.c_str(), from.c_str());
  if (opened == reinterpret_cast<iconv_t>(-1)) return false;
  // Closed however this ends: an allocation the fault tests make fail throws out of here.
  const std::unique_ptr<void, int (*)(iconv_t)> owner(opened, iconv_close);
  iconv_t cd = opened;
  bool exact = true;
  char* source = const_cast<char*>(in.data());
  std::size_t left = in.size();
  char room[256];
  while (left > 0) {
    char* target = room;
    std::size_t space = sizeof room;
    const std::size_t done = iconv(cd, &source, &left, &target, &space);
    out.append(room, static_cast<std::size_t>(target - room));
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    exact = false;
    if (unit == 0 || left < unit) break;
    out.push_back('?');
    source += unit, left -= unit;
  }
  return exact;
}

}  // namespace

std::string FakeFileSystem::narrow(const char* name, const char16_t* path) {
  std::string text = utf8(path);
  calls_.push_back(std::string(name) + " " + text);
  // The platform takes "\\?\X:\..." as "X:\..." and "\\?\UNC\server\..." as "\\server\...".
  if (text.starts_with("\\\\?\\UNC\\")) {
    text.replace(0, 8, "\\\\");
  } else if (text.starts_with("\\\\?\\") && text.size() >= 6 && text[5] == ':') {
    text.erase(0, 4);
  }
  return text;
}

fsutil::SearchHandle FakeFileSystem::find_first(const char16_t* pattern, fsutil::FindEntry& first) {
  FakeTree::Found entry;
  const fsutil::SearchHandle search =
      tree.find_first(narrow("FindFirstFile", pattern).c_str(), entry);
  if (search != fsutil::kNoSearch) take_entry(entry, first);
  return search;
}

bool FakeFileSystem::find_next(fsutil::SearchHandle search, fsutil::FindEntry& next) {
  FakeTree::Found entry;
  if (!tree.find_next(search, entry)) return false;
  take_entry(entry, next);
  return true;
}

void FakeFileSystem::find_close(fsutil::SearchHandle search) { tree.find_close(search); }

std::size_t FakeFileSystem::full_path(const char16_t* path, char16_t* buffer, std::size_t size) {
  std::u16string full;
  if (std::u16string_view(path).starts_with(u"\\\\?\\")) {
    calls_.push_back("GetFullPathName " + utf8(path));
    full = path;  // taken verbatim, as the platform does
  } else {
    char narrow_full[fsutil::kMaxLongPath];
    const std::size_t length =
        tree.full_path(narrow("GetFullPathName", path).c_str(), narrow_full, sizeof narrow_full);
    if (length == 0 || length >= sizeof narrow_full) return 0;
    full = utf16(std::string_view(narrow_full, length));
  }
  if (full.size() + 1 > size) return full.size() + 1;
  std::copy_n(full.c_str(), full.size() + 1, buffer);
  return full.size();
}

std::uint32_t FakeFileSystem::attributes(const char16_t* path) {
  return tree.attributes(narrow("GetFileAttributes", path).c_str());
}

fsutil::NodeHandle FakeFileSystem::open_path(const char16_t* path, std::uint32_t access) {
  return tree.open_path(narrow("CreateFile", path).c_str(), access);
}

bool FakeFileSystem::from_code_page(std::string_view text, std::u16string& out) {
  std::string units;
  if (!convert(code_page, "UTF-16LE", text, units)) return false;
  out.resize(units.size() / 2);
  std::memcpy(out.data(), units.data(), out.size() * 2);
  return true;
}

bool FakeFileSystem::to_code_page(std::u16string_view text, std::string& out) {
  const std::string_view units(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  if (!convert("UTF-16LE", code_page, units, out, 2)) return false;
  // Exact only when the bytes read back as the same text.
  std::u16string back;
  return from_code_page(out, back) && back == text;
}

}  // namespace tarn::fakes
