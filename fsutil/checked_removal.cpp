#include "fsutil/checked_removal.h"

#include "fsutil/open_node.h"
#include "path/path.h"

namespace tarn::fsutil {

bool same_identity(Walk& walk, const DirectoryEntry& entry, NodeHandle node, const NodeInfo& info,
                   Check check) {
  if (!entry.id.known() || !enforced(check)) return true;
  if (entry.id.high == 0) return !info.id.known() || info.id.low == entry.id.low;
  NodeInfo full;
  if (!walk.fs.query(node, full)) return false;
  if (walk.volume != 0 && full.volume != 0 && full.volume != walk.volume) return false;
  return !full.id.known() || full.id == entry.id;
}

bool names_lead_to_levels(Walk& walk) {
  if (!enforced(Check::kNameProof)) return true;
  FileSystem& fs = walk.fs;
  OpenNode at(fs);
  NodeInfo info;
  const auto plain_directory = [&] {
    return at && fs.query(at.get(), info) && is_plain_directory(info.attributes);
  };
  if (walk.top_parent == kNoNode) {
    at.reset(fs.open_path(walk.folder.c_str(), kAccessList));
    return plain_directory();
  }
  OpenNode above(fs);
  NodeHandle parent = walk.top_parent;
  for (const std::u16string& name : walk.level_names) {
    at.reset(fs.open_at(parent, name, kAccessList));
    if (!plain_directory()) return false;
    above.reset(at.release());
    parent = above.get();
  }
  return true;
}

NodeHandle open_for_removal(FileSystem& fs, NodeHandle parent, std::u16string_view name,
                            std::uint32_t access) {
  // Every node opened for removal may have its attributes cleared.
  access |= kAccessWriteAttributes;
  const NodeHandle node = fs.open_at(parent, name, access | kAccessDelete);
  return node != kNoNode ? node : fs.open_at(parent, name, access);
}

bool prove_level(Walk& walk, NodeHandle level) {
  bool holds_level;
  if (!walk.path.describe_level(walk.fs, level, holds_level) ||
      (!holds_level && enforced(Check::kDirectoryPath))) {
    return false;
  }
  walk.level_proven = true;
  return true;
}

FileDeletion delete_listed_file(Walk& walk, NodeHandle directory, const DirectoryEntry& entry) {
  const std::u16string_view name = entry.name_view();
  if (!path::is_plain_name(name)) return FileDeletion::kLeft;
  const OpenNode file(walk.fs, open_for_removal(walk.fs, directory, name, 0));
  NodeInfo info;
  bool holds_entry;
  if (!file || !walk.path.describe_entry(walk.fs, file.get(), name, info, holds_entry)) {
    return FileDeletion::kLeft;
  }
  // The file was opened through the level's handle: a path that is the entry's runs through the
  // level's, and proves it. One that is not says that the file or the level is elsewhere.
  if (holds_entry) {
    walk.level_proven = true;
  } else {
    if (!walk.level_proven && !prove_level(walk, directory)) {
      return FileDeletion::kLevelElsewhere;
    }
    if (enforced(Check::kFilePath)) return FileDeletion::kLeft;
  }
  // An entry listed as a link whose handle holds no link was followed: the path behind the
  // handle has already refused it, on every platform.
  const bool link = is_link(info.attributes);
  if (!link && ((is_directory(info.attributes) && enforced(Check::kHandleKind)) ||
                !same_identity(walk, entry, file.get(), info, Check::kFileIdentity))) {
    return FileDeletion::kLeft;
  }
  if (needs_name_proof(entry, info) && !names_lead_to_levels(walk)) return FileDeletion::kLeft;
  const bool deleted =
      link ? walk.remover.remove(file.get()) : walk.remover.remove_plain(file.get(), info);
  return deleted ? FileDeletion::kDeleted : FileDeletion::kLeft;
}

}  // namespace tarn::fsutil
