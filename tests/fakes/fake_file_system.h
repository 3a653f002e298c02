// The fake of the file-system port over the in-memory tree (fake_tree.h). The last error and the
// handle operations go to the tree as they are. The operations that take a path take UTF-16 as
// the port does: every call converts its path to UTF-8 (lone surrogates kept, as WTF-8), strips
// the long "\\?\" prefix the way the platform does, and hands it to the tree; names come back
// as UTF-16. UTF-8 never puts a separator byte inside a character, so the tree's
// rules hold for every name.
//
// The code page of the file calls is a named iconv code page ("UTF-8" unless a test sets
// another: "CP1252", "CP936", "CP932", "CP437" for an OEM one). Its conversions are exact or
// refused, as the Win32 adapter's are: a character that converts only by a one-way mapping (the
// yen sign to 0x5C in CP932) does not read back as itself and counts as not exact.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_tree.h"
#include "fsutil/file_system.h"

namespace tarn::fakes {

class FakeFileSystem final : public fsutil::FileSystem {
 public:
  // The tree, set up and inspected with UTF-8 paths in their plain form ("C:\work\..."), and
  // the handle operations, recorded in tree.calls().
  FakeTree tree;
  // The code page of the file calls, as iconv names it.
  std::string code_page = "UTF-8";

  // Every path call so far as "Name argument", the argument in UTF-8 as the utilities passed it.
  const std::vector<std::string>& calls() const { return calls_; }

  std::uint32_t last_error() override { return tree.last_error(); }
  void set_last_error(std::uint32_t code) override { tree.set_last_error(code); }
  fsutil::NodeHandle open_at(fsutil::NodeHandle parent, std::u16string_view name,
                             std::uint32_t access) override {
    return tree.open_at(parent, name, access);
  }
  void close(fsutil::NodeHandle node) noexcept override { tree.close(node); }
  bool query(fsutil::NodeHandle node, fsutil::NodeInfo& info) override {
    return tree.query(node, info);
  }
  bool describe(fsutil::NodeHandle node, fsutil::NodeInfo& info, std::u16string& path) override {
    return tree.describe(node, info, path);
  }
  bool inspect(fsutil::NodeHandle node, fsutil::NodeInfo& info) override {
    return tree.inspect(node, info);
  }
  bool normalized_path(fsutil::NodeHandle node, std::u16string& path) override {
    return tree.normalized_path(node, path);
  }
  bool same_name(std::u16string_view a, std::u16string_view b) override {
    return same_ignoring_case_everywhere(a, b);
  }
  bool is_volume_root(fsutil::NodeHandle node) override { return tree.is_volume_root(node); }
  fsutil::SearchHandle list_first(fsutil::NodeHandle directory, fsutil::DirectoryEntry& first,
                                  fsutil::ListingUse use) override {
    return tree.list_first(directory, first, use);
  }
  bool list_next(fsutil::SearchHandle listing, fsutil::DirectoryEntry& next) override {
    return tree.list_next(listing, next);
  }
  void list_close(fsutil::SearchHandle listing) noexcept override { tree.list_close(listing); }
  fsutil::NodeHandle create_directory_at(fsutil::NodeHandle parent,
                                         std::u16string_view name) override {
    return tree.create_directory_at(parent, name);
  }
  bool set_attributes_of(fsutil::NodeHandle node, std::uint32_t attributes) override {
    return tree.set_attributes_of(node, attributes);
  }
  bool delete_node(fsutil::NodeHandle node, fsutil::Disposition how) override {
    return tree.delete_node(node, how);
  }

  fsutil::SearchHandle find_first(const char16_t* pattern, fsutil::FindEntry& first) override;
  bool find_next(fsutil::SearchHandle search, fsutil::FindEntry& next) override;
  void find_close(fsutil::SearchHandle search) override;
  std::size_t full_path(const char16_t* path, char16_t* buffer, std::size_t size) override;
  std::uint32_t attributes(const char16_t* path) override;
  fsutil::NodeHandle open_path(const char16_t* path, std::uint32_t access) override;
  bool from_code_page(std::string_view text, std::u16string& out) override;
  bool to_code_page(std::u16string_view text, std::string& out) override;

 private:
  // Records the call and gives the path the tree takes.
  std::string narrow(const char* name, const char16_t* path);

  std::vector<std::string> calls_;
};

}  // namespace tarn::fakes
