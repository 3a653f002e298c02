// Win32 adapter of the file-system port: the ANSI calls, one for one; the handle operations of
// the tree walk through KERNEL32's handle calls and the ntdll entry points of win32_ntdll.h.
#pragma once

#include "fsutil/file_system.h"

namespace tarn::fsutil {

class Win32FileSystem final : public FileSystem {
 public:
  const text::LeadByteTable& lead_bytes() const override;
  SearchHandle find_first(const char* pattern, FindEntry& first) override;
  bool find_next(SearchHandle search, FindEntry& next) override;
  void find_close(SearchHandle search) override;
  std::size_t full_path(const char* path, char* buffer, std::size_t size) override;
  std::uint32_t last_error() override;
  void set_last_error(std::uint32_t code) override;
  std::uint32_t attributes(const char* path) override;
  bool set_attributes(const char* path, std::uint32_t attributes) override;
  bool create_directory(const char* path) override;
  bool delete_file(const char* path) override;
  bool remove_directory(const char* path) override;

  NodeHandle open_path(const char* full_path, std::uint32_t access) override;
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
FileSystem& win32_file_system();

}  // namespace tarn::fsutil
