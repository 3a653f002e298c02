// The UTF-16 face of the in-memory file system: every call converts its path to UTF-8 (lone
// surrogates kept, as WTF-8), strips the long "\\?\" prefix the way the platform does, and
// hands it to a FakeFileSystem that holds the tree; names come back as UTF-16. UTF-8 never puts
// a separator byte inside a character, so the narrow fake's rules hold for every name.
//
// The handle operations of the tree walk take no path and go to the tree as they are (its
// listings carry each byte of a name as one code unit, and take them back the same way), so they
// are recorded in tree.calls(); only the opening of the top by path is converted here.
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

  fsutil::NodeHandle open_path(const char16_t* full_path, std::uint32_t access) override;
  fsutil::NodeHandle open_at(fsutil::NodeHandle parent, std::u16string_view name,
                             std::uint32_t access) override {
    return tree.open_at(parent, name, access);
  }
  void close(fsutil::NodeHandle node) noexcept override { tree.close(node); }
  bool query(fsutil::NodeHandle node, fsutil::NodeInfo& info) override {
    return tree.query(node, info);
  }
  bool is_volume_root(fsutil::NodeHandle node) override { return tree.is_volume_root(node); }
  fsutil::SearchHandle list_first(fsutil::NodeHandle directory,
                                  fsutil::DirectoryEntry& first) override {
    return tree.list_first(directory, first);
  }
  bool list_next(fsutil::SearchHandle listing, fsutil::DirectoryEntry& next) override {
    return tree.list_next(listing, next);
  }
  void list_close(fsutil::SearchHandle listing) noexcept override { tree.list_close(listing); }
  bool holds_listed_entry(fsutil::SearchHandle listing, fsutil::NodeHandle node,
                          const fsutil::DirectoryEntry& entry) override {
    return tree.holds_listed_entry(listing, node, entry);
  }
  bool set_attributes_of(fsutil::NodeHandle node, std::uint32_t attributes) override {
    return tree.set_attributes_of(node, attributes);
  }
  bool delete_node(fsutil::NodeHandle node) override { return tree.delete_node(node); }

 private:
  // Records the call and gives the path the narrow fake takes.
  std::string narrow(const char* name, const char16_t* path);

  text::LeadByteTable lead_;
  std::vector<std::string> calls_;
};

}  // namespace tarn::fakes
