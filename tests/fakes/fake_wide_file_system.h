// The UTF-16 face of the in-memory file system: every call converts its path to UTF-8 (lone
// surrogates kept, as WTF-8), strips the long "\\?\" prefix the way the platform does, and
// hands it to a FakeFileSystem that holds the tree; names come back as UTF-16. UTF-8 never puts
// a separator byte inside a character, so the narrow fake's rules hold for every name.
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
  // The tree, set up and inspected with UTF-8 paths in their plain form ("C:\work\...").
  FakeFileSystem tree;

  // Every call so far as "Name argument", the argument in UTF-8 as the utilities passed it.
  const std::vector<std::string>& calls() const { return calls_; }

  const text::LeadByteTable& lead_bytes() const override { return lead_; }
  fsutil::SearchHandle find_first(const char16_t* pattern, fsutil::WideFindEntry& first) override;
  bool find_next(fsutil::SearchHandle search, fsutil::WideFindEntry& next) override;
  void find_close(fsutil::SearchHandle search) override;
  std::size_t full_path(const char16_t* path, char16_t* buffer, std::size_t size) override;
  std::uint32_t last_error() override { return tree.last_error(); }
  void set_last_error(std::uint32_t code) override { tree.set_last_error(code); }
  std::uint32_t attributes(const char16_t* path) override;
  bool set_attributes(const char16_t* path, std::uint32_t attributes) override;
  bool create_directory(const char16_t* path) override;
  bool delete_file(const char16_t* path) override;
  bool remove_directory(const char16_t* path) override;

 private:
  // Records the call and gives the path the narrow fake takes.
  std::string narrow(const char* name, const char16_t* path);

  text::LeadByteTable lead_;
  std::vector<std::string> calls_;
};

}  // namespace tarn::fakes
