// Win32 adapter of the UTF-16 file-system port: the "W" calls, one for one, which take the long
// "\\?\" forms. The handle operations of the tree walk have no width and are the ANSI adapter's.
// A file of its own, so that tarn.dll, which has no UTF-16 export, links none of it.
#pragma once

#include "fsutil/file_system.h"

namespace tarn::fsutil {

class Win32WideFileSystem final : public WideFileSystem {
 public:
  const text::LeadByteTable& lead_bytes() const override;
  SearchHandle find_first(const char16_t* pattern, WideFindEntry& first) override;
  bool find_next(SearchHandle search, WideFindEntry& next) override;
  void find_close(SearchHandle search) override;
  std::size_t full_path(const char16_t* path, char16_t* buffer, std::size_t size) override;
  std::uint32_t last_error() override;
  void set_last_error(std::uint32_t code) override;
  std::uint32_t attributes(const char16_t* path) override;
  bool set_attributes(const char16_t* path, std::uint32_t attributes) override;
  bool create_directory(const char16_t* path) override;
  bool delete_file(const char16_t* path) override;
  bool remove_directory(const char16_t* path) override;

  NodeHandle open_path(const char16_t* full_path, std::uint32_t access) override;
  NodeHandle open_at(NodeHandle parent, std::u16string_view name, std::uint32_t access) override;
  void close(NodeHandle node) noexcept override;
  bool query(NodeHandle node, NodeInfo& info) override;
  bool is_volume_root(NodeHandle node) override;
  SearchHandle list_first(NodeHandle directory, DirectoryEntry& first) override;
  bool list_next(SearchHandle listing, DirectoryEntry& next) override;
  void list_close(SearchHandle listing) noexcept override;
  bool holds_listed_entry(SearchHandle listing, NodeHandle node,
                          const DirectoryEntry& entry) override;
  bool set_attributes_of(NodeHandle node, std::uint32_t attributes) override;
  bool delete_node(NodeHandle node) override;
};

// The adapter holds no state, so every call on every thread can share this one.
WideFileSystem& win32_wide_file_system();

}  // namespace tarn::fsutil
