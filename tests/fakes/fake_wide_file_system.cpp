#include "fakes/fake_wide_file_system.h"

#include <algorithm>
#include <cstring>

namespace tarn::fakes {
namespace {

void take_entry(const fsutil::FindEntry& narrow, fsutil::WideFindEntry& wide) {
  wide.attributes = narrow.attributes;
  const std::u16string name = utf16(narrow.name);
  const std::size_t length = std::min(name.size(), fsutil::kMaxPath - 1);
  std::copy_n(name.begin(), length, wide.name);
  wide.name[length] = u'\0';
}

}  // namespace

std::string utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string utf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int extra = byte < 0x80 ? 0 : byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += 1 + extra;
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

std::string FakeWideFileSystem::narrow(const char* name, const char16_t* path) {
  std::string text = utf8(path);
  calls_.push_back(std::string(name) + " " + text);
  // The platform takes "\\?\X:\..." as "X:\..." and "\\?\UNC\server\..." as "\\server\...".
  if (text.starts_with("\\\\?\\UNC\\")) {
    text.replace(0, 8, "\\\\");
  } else if (text.starts_with("\\\\?\\")) {
    text.erase(0, 4);
  }
  return text;
}

fsutil::SearchHandle FakeWideFileSystem::find_first(const char16_t* pattern,
                                                    fsutil::WideFindEntry& first) {
  fsutil::FindEntry entry;
  const fsutil::SearchHandle search =
      tree.find_first(narrow("FindFirstFile", pattern).c_str(), entry);
  if (search != fsutil::kNoSearch) take_entry(entry, first);
  return search;
}

bool FakeWideFileSystem::find_next(fsutil::SearchHandle search, fsutil::WideFindEntry& next) {
  fsutil::FindEntry entry;
  if (!tree.find_next(search, entry)) return false;
  take_entry(entry, next);
  return true;
}

void FakeWideFileSystem::find_close(fsutil::SearchHandle search) { tree.find_close(search); }

std::size_t FakeWideFileSystem::full_path(const char16_t* path, char16_t* buffer,
                                          std::size_t size) {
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

std::uint32_t FakeWideFileSystem::attributes(const char16_t* path) {
  return tree.attributes(narrow("GetFileAttributes", path).c_str());
}

bool FakeWideFileSystem::set_attributes(const char16_t* path, std::uint32_t attributes) {
  return tree.set_attributes(narrow("SetFileAttributes", path).c_str(), attributes);
}

bool FakeWideFileSystem::create_directory(const char16_t* path) {
  return tree.create_directory(narrow("CreateDirectory", path).c_str());
}

bool FakeWideFileSystem::delete_file(const char16_t* path) {
  return tree.delete_file(narrow("DeleteFile", path).c_str());
}

bool FakeWideFileSystem::remove_directory(const char16_t* path) {
  return tree.remove_directory(narrow("RemoveDirectory", path).c_str());
}

fsutil::NodeHandle FakeWideFileSystem::open_path(const char16_t* path, std::uint32_t access) {
  return tree.open_path(narrow("CreateFile", path).c_str(), access);
}

}  // namespace tarn::fakes
