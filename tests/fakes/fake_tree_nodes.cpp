// The handle operations of the in-memory file system (fake_tree.h), and the opening of a
// first handle by path: each node is found by its identity, so a handle keeps the object it
// holds wherever that object is moved.
#include <algorithm>
#include <new>

#include "fakes/fake_tree.h"

namespace tarn::fakes {
namespace {

using fsutil::kAttributeDirectory;
using fsutil::kAttributeReadOnly;
using fsutil::kAttributeReparsePoint;

}  // namespace

std::string FakeTree::key_of_id(std::uint64_t id) const {
  for (const auto& [key, node] : nodes_) {
    if (node.id == id) return key;
  }
  return {};
}

fsutil::NodeHandle FakeTree::open_key(const std::string& key, std::uint32_t access,
                                      const std::string& opened_as) {
  auto found = nodes_.find(key);
  if (found == nodes_.end()) return last_error_ = fsutil::kErrorFileNotFound, fsutil::kNoNode;
  std::uint64_t id = found->second.id;
  if (auto link = links_.find(key); link != links_.end() && follow_links_when_opening) {
    auto target = nodes_.find(link->second);
    if (target == nodes_.end()) return last_error_ = fsutil::kErrorPathNotFound, fsutil::kNoNode;
    id = target->second.id;
  }
  const std::string opened = key_of_id(id);
  if ((access & fsutil::kAccessDelete) != 0 &&
      (held_.count(opened) != 0 || opened == key_of(current_directory_))) {
    return last_error_ = fsutil::kErrorSharingViolation, fsutil::kNoNode;
  }
  if ((access & (fsutil::kAccessWriteAttributes | fsutil::kAccessDelete)) != 0 &&
      unchangeable_.count(opened) != 0) {
    return last_error_ = fsutil::kErrorAccessDenied, fsutil::kNoNode;
  }
  const bool followed = id != found->second.id;
  handles_[next_handle_] =
      Open{id, followed ? key_of_id(id) : key, access, followed, followed ? opened : opened_as};
  return next_handle_++;
}

std::string FakeTree::key_of_open(const Open& open) const {
  // The name it was opened by, while that name still holds it; else wherever it went.
  auto named = nodes_.find(open.key);
  if (named != nodes_.end() && named->second.id == open.id) return open.key;
  return key_of_id(open.id);
}

const FakeTree::Open* FakeTree::open_node(fsutil::NodeHandle node) {
  auto found = handles_.find(node);
  return found == handles_.end() ? nullptr : &found->second;
}

fsutil::NodeHandle FakeTree::open_path(const char* path, std::uint32_t access) {
  if (record("CreateFile", path)) return fsutil::kNoNode;
  std::string asked = key_of(path);
  std::string key = located(asked);
  if ((access & fsutil::kOpenFollowingLinks) != 0) {
    if (auto link = links_.find(key); link != links_.end()) key = asked = link->second;
  }
  return open_key(key, access, asked);
}

fsutil::NodeHandle FakeTree::open_at(fsutil::NodeHandle parent, std::u16string_view name,
                                     std::uint32_t access) {
  // A recorded call may run a scripted action that moves things: paths are taken again after.
  if (record("open_at", key_of_id(handles_.at(parent).id) + "\\" + utf8(name))) {
    return fsutil::kNoNode;
  }
  const Open& held = handles_.at(parent);
  const std::string asked = reported_path(held) + "\\" + utf8(name);
  // A share resolves the path the client built, through whatever it leads to now; a local
  // volume opens relative to the held object.
  const std::string key = profile_ == Profile::kShare
                              ? located(key_of(held.opened_as + "\\" + utf8(name)))
                              : located(key_of_id(held.id) + "\\" + utf8(name));
  return open_key(key, access,
                  profile_ == Profile::kShare ? held.opened_as + "\\" + utf8(name) : asked);
}

void FakeTree::close(fsutil::NodeHandle node) noexcept {
  // Closing cannot fail; a call log that cannot grow leaves this one call unrecorded.
  try {
    // Under the name it has, or, once deleted, the one it was opened by.
    const Open& open = handles_.at(node);
    const std::string key = key_of_open(open);
    record("close", key.empty() ? open.key : key);
  } catch (const std::bad_alloc&) {
  }
  handles_.erase(node);
}

bool FakeTree::query(fsutil::NodeHandle node, fsutil::NodeInfo& info) {
  const Open& open = handles_.at(node);
  if (record("query", key_of_open(open))) return false;
  const std::string key = key_of_open(open);
  if (key.empty()) return last_error_ = fsutil::kErrorFileNotFound, false;
  info.attributes = nodes_.at(key).attributes;
  info.id = reported(open.id);
  auto volume = reported_volumes_.find(open.id);
  info.volume = volume == reported_volumes_.end() ? 1 : volume->second;
  info.links = is_directory(key) ? 1 : links_of(open.id);
  return true;
}

bool FakeTree::describe(fsutil::NodeHandle node, fsutil::NodeInfo& info, std::u16string& path) {
  const Open& open = handles_.at(node);
  if (record("describe", key_of_open(open))) return false;
  if (!what_is_held(open, info)) return false;
  // A path behind the handle never allocates in a string that has room for it.
  const std::u16string behind = utf16(reported_path(open));
  path.assign(behind.begin(), behind.end());
  return true;
}

bool FakeTree::inspect(fsutil::NodeHandle node, fsutil::NodeInfo& info) {
  const Open& open = handles_.at(node);
  if (record("inspect", key_of_open(open))) return false;
  return what_is_held(open, info);
}

bool FakeTree::what_is_held(const Open& open, fsutil::NodeInfo& info) {
  const std::string key = key_of_open(open);
  if (key.empty()) return last_error_ = fsutil::kErrorFileNotFound, false;
  info.attributes = nodes_.at(key).attributes;
  // The 64-bit index: the low half of a 128-bit ID, mixed with the high half where there is
  // one, as an index need not be a part of the ID.
  const fsutil::FileId id = reported(open.id);
  info.id = fsutil::FileId{id.low ^ id.high, 0};
  info.volume = 0;
  info.links = is_directory(key) ? 1 : links_of(open.id);
  return true;
}

bool FakeTree::normalized_path(fsutil::NodeHandle node, std::u16string& path) {
  const Open& open = handles_.at(node);
  if (record("normalized_path", key_of_open(open))) return false;
  const std::string key = key_of_open(open);
  if (key.empty()) return last_error_ = fsutil::kErrorFileNotFound, false;
  // The stored name of the object held; a share's server normalises it (FileNormalizedName-
  // Information, MS-FSCC 2.4.30), not the client.
  path = utf16(key);
  return true;
}

bool FakeTree::is_volume_root(fsutil::NodeHandle node) {
  if (record("is_volume_root", key_of_open(handles_.at(node)))) return true;
  return is_root_key(key_of_open(handles_.at(node)));
}

fsutil::SearchHandle FakeTree::list_first(fsutil::NodeHandle directory,
                                          fsutil::DirectoryEntry& first, fsutil::ListingUse) {
  const Open& open = handles_.at(directory);
  if (record("list_first", key_of_open(open))) return fsutil::kNoSearch;
  const std::string key = key_of_open(open);
  Search search{key, key, {}, 0};
  if ((open.access & fsutil::kAccessList) == 0) {
    return last_error_ = fsutil::kErrorAccessDenied, fsutil::kNoSearch;
  }
  if (!start_search(search, "*.*")) return fsutil::kNoSearch;
  fsutil::SearchHandle listing = keep_search(std::move(search));
  list_next(listing, first);
  return listing;
}

bool FakeTree::list_next(fsutil::SearchHandle listing, fsutil::DirectoryEntry& next) {
  Search& search = searches_.at(listing);
  // The first entry is fetched by list_first and not recorded again.
  if (search.next != 0 && record("list_next", search.pattern)) return false;
  if (search.next >= search.entries.size()) {
    last_error_ = 18;  // ERROR_NO_MORE_FILES
    return false;
  }
  const Listed& listed = search.entries[search.next++];
  next = fsutil::DirectoryEntry{};
  next.attributes = listed.attributes;
  next.id = reported(listed.id);
  const std::u16string name = utf16(listed.name);
  // As the platform's records: a name longer than any volume should give is kept one unit too
  // long, never cut to another entry's name.
  next.name_length = std::min(name.size(), fsutil::kMaxNameUnits + 1);
  std::copy_n(name.begin(), next.name_length, next.name);
  const std::u16string short_name = utf16(listed.short_name);
  next.short_name_length = std::min(short_name.size(), fsutil::kMaxShortNameUnits);
  std::copy_n(short_name.begin(), next.short_name_length, next.short_name);
  return true;
}

void FakeTree::list_close(fsutil::SearchHandle listing) noexcept {
  // As find_close: a call log that cannot grow leaves this one call unrecorded.
  try {
    record("list_close", searches_.at(listing).pattern);
  } catch (const std::bad_alloc&) {
  }
  searches_.erase(listing);
}

fsutil::NodeHandle FakeTree::create_directory_at(fsutil::NodeHandle parent,
                                                 std::u16string_view name) {
  if (record("create_directory_at", key_of_open(handles_.at(parent)) + "\\" + utf8(name))) {
    return fsutil::kNoNode;
  }
  const Open& held = handles_.at(parent);
  // A share makes it by the path the client built, through whatever that leads to now.
  const std::string asked =
      (profile_ == Profile::kShare ? held.opened_as : reported_path(held)) + "\\" + utf8(name);
  const std::string key = profile_ == Profile::kShare
                              ? located(key_of(asked))
                              : located(key_of_open(held) + "\\" + utf8(name));
  if (!is_directory(key.substr(0, key.rfind('\\')))) {
    return last_error_ = fsutil::kErrorPathNotFound, fsutil::kNoNode;
  }
  if (nodes_.count(key) != 0) return last_error_ = fsutil::kErrorAlreadyExists, fsutil::kNoNode;
  add(key, kAttributeDirectory);
  return open_key(
      key, fsutil::kAccessList | fsutil::kAccessCreateSubdirectory | fsutil::kAccessDelete, asked);
}

bool FakeTree::set_attributes_of(fsutil::NodeHandle node, std::uint32_t attributes) {
  if (record("set_attributes_of", key_of_open(handles_.at(node)))) return false;
  if ((handles_.at(node).access & fsutil::kAccessWriteAttributes) == 0) {
    return last_error_ = fsutil::kErrorAccessDenied, false;
  }
  const std::string key = key_of_open(handles_.at(node));
  if (key.empty()) return last_error_ = fsutil::kErrorFileNotFound, false;
  // Every name of the file has the same attributes.
  const std::uint64_t id = nodes_.at(key).id;
  const std::uint32_t kept = kAttributeDirectory | kAttributeReparsePoint;
  for (auto& [name, found] : nodes_) {
    if (found.id == id) found.attributes = (found.attributes & kept) | (attributes & ~kept);
  }
  return true;
}

bool FakeTree::delete_node(fsutil::NodeHandle node, fsutil::Disposition how) {
  const Open& open = handles_.at(node);
  const std::string named = key_of_open(open);
  const bool refusing_volume =
      std::any_of(refusing_drives_.begin(), refusing_drives_.end(),
                  [&](const std::string& drive) { return named.rfind(drive, 0) == 0; });
  if (how != fsutil::Disposition::kClassic && profile_ == Profile::kShare) {
    if (record("unsupported_request", named)) return false;
    return last_error_ = fsutil::kErrorNotSupported, false;
  }
  if ((how == fsutil::Disposition::kPosixIgnoringReadOnly &&
       (!deletes_read_only || refusing_volume)) ||
      (how != fsutil::Disposition::kClassic && profile_ == Profile::kFat)) {
    if (record("unknown_request", named)) return false;
    return last_error_ = fsutil::kErrorInvalidParameter, false;
  }
  // Recorded under the name it has now; a scripted swap in record() may move it.
  if (record("delete_node", key_of_open(open))) return false;
  const std::string key = key_of_open(open);
  if (key.empty()) return last_error_ = fsutil::kErrorFileNotFound, false;
  if ((open.access & fsutil::kAccessDelete) == 0) {
    return last_error_ = fsutil::kErrorAccessDenied, false;
  }
  if ((nodes_.at(key).attributes & kAttributeReadOnly) &&
      how != fsutil::Disposition::kPosixIgnoringReadOnly) {
    return last_error_ = fsutil::kErrorAccessDenied, false;
  }
  // The name goes at once, as with POSIX semantics.
  return erase_unless_in_use(key);
}

}  // namespace tarn::fakes
