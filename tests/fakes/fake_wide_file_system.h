// The UTF-16 face of the in-memory file system: every call converts its path to UTF-8 (lone
// surrogates kept, as WTF-8), strips the long "\\?\" prefix the way the platform does, and
// hands it to a FakeFileSystem that holds the tree; names come back as UTF-16. UTF-8 never puts
// a separator byte inside a character, so the narrow fake's rules hold for every name.
//
// The handle operations take no path and have no width: they are the tree's own (its listings
// carry each byte of a name as one code unit, and take them back the same way), recorded in
// tree.calls(); only the opening of a first directory by path is converted here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_file_system.h"
#include "fsutil/file_system.h"

namespace tarn::fakes {

std::string utf8(std::u16string_view text);
std::u16string utf16(std::string_view text);

class FakeWideFileSystem final : public fsutil::WideFileSystem {
 public:
  FakeWideFileSystem() : fsutil::WideFileSystem(tree) {}

  // The tree, set up and inspected with UTF-8 paths in their plain form ("C:\work\..."), and
  // the handle operations.
  FakeFileSystem tree;

  // Every call so far as "Name argument", the argument in UTF-8 as the utilities passed it.
  const std::vector<std::string>& calls() const { return calls_; }

  const text::LeadByteTable& lead_bytes() const override { return lead_; }
  fsutil::SearchHandle find_first(const char16_t* pattern, fsutil::WideFindEntry& first) override;
  bool find_next(fsutil::SearchHandle search, fsutil::WideFindEntry& next) override;
  void find_close(fsutil::SearchHandle search) override;
  std::size_t full_path(const char16_t* path, char16_t* buffer, std::size_t size) override;
  std::uint32_t attributes(const char16_t* path) override;
  bool set_attributes(const char16_t* path, std::uint32_t attributes) override;
  bool create_directory(const char16_t* path) override;
  bool delete_file(const char16_t* path) override;
  bool remove_directory(const char16_t* path) override;

  fsutil::NodeHandle open_path(const char16_t* path, std::uint32_t access) override;
  // The tree's handle operations carry a name's UTF-8 bytes, one to a code unit.
  std::size_t node_name(std::u16string_view name, char16_t* buffer, std::size_t size) override {
    return tree.node_name(utf8(name), buffer, size);
  }

 private:
  // Records the call and gives the path the narrow fake takes.
  std::string narrow(const char* name, const char16_t* path);

  text::LeadByteTable lead_;
  std::vector<std::string> calls_;
};

}  // namespace tarn::fakes
