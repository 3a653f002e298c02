#include "fsutil/file_system.h"

namespace tarn::fsutil {

NodeHandle NodeFileSystem::open_at(NodeHandle, std::u16string_view, std::uint32_t) {
  set_last_error(kErrorNotSupported);
  return kNoNode;
}

bool NodeFileSystem::query(NodeHandle, NodeInfo&) {
  set_last_error(kErrorNotSupported);
  return false;
}

bool NodeFileSystem::is_volume_root(NodeHandle) { return true; }

SearchHandle NodeFileSystem::list_first(NodeHandle, DirectoryEntry&) {
  set_last_error(kErrorNotSupported);
  return kNoSearch;
}

bool NodeFileSystem::list_next(SearchHandle, DirectoryEntry&) { return false; }

bool NodeFileSystem::holds_listed_entry(SearchHandle, NodeHandle, const DirectoryEntry&) {
  return true;
}

bool NodeFileSystem::set_attributes_of(NodeHandle, std::uint32_t) {
  set_last_error(kErrorNotSupported);
  return false;
}

bool NodeFileSystem::delete_node(NodeHandle) {
  set_last_error(kErrorNotSupported);
  return false;
}

}  // namespace tarn::fsutil
