#include "fsutil/file_system.h"

namespace tarn::fsutil {

NodeHandle FileSystem::open_path(const char*, std::uint32_t) {
  set_last_error(kErrorNotSupported);
  return kNoNode;
}

NodeHandle FileSystem::open_at(NodeHandle, std::u16string_view, std::uint32_t) {
  set_last_error(kErrorNotSupported);
  return kNoNode;
}

bool FileSystem::query(NodeHandle, NodeInfo&) {
  set_last_error(kErrorNotSupported);
  return false;
}

bool FileSystem::is_volume_root(NodeHandle) { return true; }

SearchHandle FileSystem::list_first(NodeHandle, DirectoryEntry&) {
  set_last_error(kErrorNotSupported);
  return kNoSearch;
}

bool FileSystem::list_next(SearchHandle, DirectoryEntry&) { return false; }

bool FileSystem::holds_listed_entry(SearchHandle, NodeHandle, const DirectoryEntry&) {
  return true;
}

bool FileSystem::set_attributes_of(NodeHandle, std::uint32_t) {
  set_last_error(kErrorNotSupported);
  return false;
}

bool FileSystem::delete_node(NodeHandle) {
  set_last_error(kErrorNotSupported);
  return false;
}

}  // namespace tarn::fsutil
