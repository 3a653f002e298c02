// The Win32 adapter of the file-system port, one class: the handle operations and the last
// error (nodes.cpp, through KERNEL32's handle calls and the ntdll entry points of
// ntdll.h), and the path operations, the "W" calls, which also take the long "\\?\" forms,
// with the code page conversions of the file calls (file_system.cpp). Both halves open
// nodes with the same access and sharing, given here.
#pragma once

#include <windows.h>

#include "fsutil/file_system.h"

namespace tarn::fsutil {

class Win32FileSystem final : public FileSystem {
 public:
  std::uint32_t last_error() override;
  void set_last_error(std::uint32_t code) override;
  NodeHandle open_at(NodeHandle parent, std::u16string_view name, std::uint32_t access) override;
  void close(NodeHandle node) noexcept override;
  bool query(NodeHandle node, NodeInfo& info) override;
  bool describe(NodeHandle node, NodeInfo& info, std::u16string& path) override;
  bool inspect(NodeHandle node, NodeInfo& info) override;
  bool normalized_path(NodeHandle node, std::u16string& path) override;
  bool same_name(std::u16string_view a, std::u16string_view b) override;
  bool is_volume_root(NodeHandle node) override;
  SearchHandle list_first(NodeHandle directory, DirectoryEntry& first, ListingUse use) override;
  bool list_next(SearchHandle listing, DirectoryEntry& next) override;
  void list_close(SearchHandle listing) noexcept override;
  NodeHandle create_directory_at(NodeHandle parent, std::u16string_view name) override;
  bool set_attributes_of(NodeHandle node, std::uint32_t attributes) override;
  bool delete_node(NodeHandle node, Disposition how) override;

  SearchHandle find_first(const char16_t* pattern, FindEntry& first) override;
  bool find_next(SearchHandle search, FindEntry& next) override;
  void find_close(SearchHandle search) override;
  std::size_t full_path(const char16_t* path, char16_t* buffer, std::size_t size) override;
  std::uint32_t attributes(const char16_t* path) override;
  NodeHandle open_path(const char16_t* path, std::uint32_t access) override;
  bool from_code_page(std::string_view text, std::u16string& out) override;
  bool to_code_page(std::u16string_view text, std::string& out) override;
};

// The access an open asks for: reading attributes comes with every open, the rest as `access`
// says. Shared by opening by path and by name, so the two ask for the same.
inline ACCESS_MASK node_access_mask(std::uint32_t access) {
  ACCESS_MASK mask = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  if (access & kAccessWriteAttributes) mask |= FILE_WRITE_ATTRIBUTES;
  if (access & kAccessDelete) mask |= DELETE;
  if (access & kAccessList) mask |= FILE_LIST_DIRECTORY;
  if (access & kAccessCreateSubdirectory) mask |= FILE_ADD_SUBDIRECTORY;
  return mask;
}

// Every open shares reading, writing and deleting.
inline constexpr ULONG kNodeShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace tarn::fsutil
