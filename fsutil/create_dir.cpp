// CreateDir walks up a path by asking whether each level exists, to the deepest level that
// does; from there it works through handles. That level is opened by its path (a link there or
// above followed, as the caller's path leads), and each missing level is created in the one
// above it through that one's handle, never by path. Each level made, or found made meanwhile, is
// taken only when the path behind its handle is the path of the level above it and its name
// (walk_path.h): a platform may open a link as its target whatever it is asked, and Wine makes a
// directory and then opens it by its path, so a link swapped in between is followed. So a level
// swapped for a link while the call runs cannot make the levels below it appear under the link's
// target: what is created lies on the path the caller named, or nothing more is created.
//
// On a share, or a file system served from user mode, a level is made by its path, which the
// client builds from the held level's name: a held level renamed away and replaced by a junction
// has the next level made behind the junction, and checking that level after making it is too
// late. So before making a level beneath a held one, the held level's name is proven to lead to
// it still: opened again (in the level above, or by its path for the level the walk started at)
// without following a link, it must be a plain directory with the held one's identity; where the
// volume gives no identity, every name from the level the walk started at down is opened again
// so, and each must be a plain directory. Where that fails, nothing is made beneath it (-1). The
// window between the proof and the making cannot be closed from the client; it is the two calls
// between.
#include "fsutil/create_dir.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fsutil/checks.h"
#include "fsutil/open_node.h"
#include "fsutil/removal.h"
#include "fsutil/walk_path.h"
#include "path/path.h"

namespace tarn::fsutil {
namespace {

constexpr std::uint32_t kLevelAccess = kAccessList | kAccessCreateSubdirectory;

// The level `name` in `parent`, the level at work of `path`: created, or, where someone made it
// meanwhile, opened as itself; taken only when it is a plain directory that the handle holds by
// that name. Its description goes into `info`.
NodeHandle make_level(FileSystem& fs, WalkPath& path, NodeHandle parent, std::u16string_view name,
                      NodeInfo& info, bool& made) {
  OpenNode level(fs, fs.create_directory_at(parent, name));
  made = static_cast<bool>(level);
  if (!level) {
    if (fs.last_error() != kErrorAlreadyExists) return kNoNode;
    level.reset(fs.open_at(parent, name, kLevelAccess));
    if (!level) return kNoNode;
  }
  bool holds_entry;
  if (!path.describe_entry(fs, level.get(), name, info, holds_entry) ||
      ((!holds_entry || !is_plain_directory(info.attributes)) && enforced(Check::kLevelPath))) {
    return kNoNode;
  }
  return level.release();
}

// The levels the walk holds: the one it started at, by its path, and the names made or found
// below it, the last of which is held, with the level above it.
struct HeldLevels {
  std::u16string first;                    // the path of the level the walk started at
  std::vector<std::u16string_view> names;  // the levels below it, in order
  FileId id;                               // the held level's index, as describe gives it
};

// Holds `opened`, a level opened again, in `at` and describes it: true for a directory that is
// no link, or that may be one where `link_allowed` (the level the walk started at, whose path
// the caller named, was opened following a link at its end).
bool plain_directory(FileSystem& fs, OpenNode& at, NodeHandle opened, NodeInfo& info,
                     bool link_allowed) {
  at.reset(opened);
  std::u16string behind;
  return at && fs.describe(at.get(), info, behind) && is_directory(info.attributes) &&
         (link_allowed || !is_link(info.attributes));
}

// Whether the held level's name still leads to it: see the top of this file.
bool held_name_leads_to_it(FileSystem& fs, const HeldLevels& held, NodeHandle above) {
  if (!enforced(Check::kLevelProof)) return true;
  OpenNode at(fs);
  NodeInfo info;
  if (held.id.known()) {
    const bool by_path = held.names.empty();
    const NodeHandle opened =
        by_path ? fs.open_path(held.first.c_str(), kAccessList | kOpenFollowingLinks)
                : fs.open_at(above, held.names.back(), kAccessList);
    if (!plain_directory(fs, at, opened, info, by_path)) return false;
    if (info.id.known()) return info.id.low == held.id.low;
  }
  // No identity to compare: every name from the first level down must be a plain directory.
  if (!plain_directory(fs, at, fs.open_path(held.first.c_str(), kAccessList), info, false)) {
    return false;
  }
  OpenNode parent(fs);
  for (const std::u16string_view name : held.names) {
    parent.reset(at.release());
    if (!plain_directory(fs, at, fs.open_at(parent.get(), name, kAccessList), info, false)) {
      return false;
    }
  }
  return true;
}

// Whether a level of `whole` after its root (`floor` units) has a name that path parsing would
// change: made by its name through a handle, it would be made as it stands ("nul", "a. "), where
// every ordinary path to it names something else. A full path of no known root ("\\.\nul",
// which "C:\x\nul" resolves to) names a device, not levels: the walk finds it there and makes
// nothing.
bool has_level_parsing_changes(std::u16string_view whole, std::size_t floor) {
  if (floor == 0) return false;
  std::size_t start = floor;
  while (start < whole.size()) {
    std::size_t end = whole.find_first_of(u"\\/", start);
    if (end == std::u16string_view::npos) end = whole.size();
    if (path::parsing_changes_name(whole.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::int32_t create_directory(FileSystem& fs, const std::u16string& whole, Spelling spelling) {
  const std::size_t floor = path::root_length(whole);
  if (spelling == Spelling::kParsed && has_level_parsing_changes(whole, floor)) return -1;
  // The length of `path` without one trailing backslash.
  const auto without_trailing_backslash = [](std::u16string_view path) {
    return path::ends_with_backslash(path) ? path.size() - 1 : path.size();
  };

  // Walk up one backslash at a time to the deepest level that exists, remembering the missing
  // ones. Every level is a prefix of the whole path, so its length names it. A loop rather than
  // a call per level keeps a path of many thousands of backslashes off the stack.
  std::vector<std::size_t> missing;
  std::size_t length = without_trailing_backslash(whole);
  while (true) {
    if (length == 0) return -1;  // a full path always has a level that exists: its root
    if (floor != 0 && length <= floor) {
      // The root itself: it exists or nothing can be made below it.
      length = floor;
      if (fs.attributes(whole.substr(0, floor).c_str()) == kInvalidAttributes) return -1;
      break;
    }
    if (fs.attributes(whole.substr(0, length).c_str()) != kInvalidAttributes) break;
    missing.push_back(length);
    length = without_trailing_backslash(path::parent_directory(whole.substr(0, length)));
  }
  if (missing.empty()) return 0;

  // Hold the deepest level that exists, then make each missing one in the one above it, once
  // the held level's name is proven to lead to it.
  OpenNode level(fs), above(fs);
  HeldLevels held;
  held.first = whole.substr(0, length);
  if (!path::ends_with_separator(held.first)) held.first.push_back(u'\\');
  level.reset(fs.open_path(held.first.c_str(), kLevelAccess | kOpenFollowingLinks));
  WalkPath path;
  NodeInfo info;
  if (level.get() == kNoNode || !path.start(fs, level.get(), info)) return -1;
  held.id = info.id;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const std::size_t start = path::last_backslash(std::u16string_view(whole).substr(0, *it)) + 1;
    const std::u16string_view name = std::u16string_view(whole).substr(start, *it - start);
    if (name.empty()) continue;  // a doubled backslash names no level
    if (!held_name_leads_to_it(fs, held, above.get())) return -1;
    bool made_now = false;
    OpenNode made(fs, make_level(fs, path, level.get(), name, info, made_now));
    if (!made) return -1;
    // Made by path on a share, the level may lie behind a swap made between the proof and the
    // making: proven again, and a level this call made is taken away through its own handle.
    if (!held_name_leads_to_it(fs, held, above.get())) {
      if (made_now) Remover(fs).remove(made.get());
      return -1;
    }
    above.reset(level.release());
    level.reset(made.release());
    held.names.push_back(name);
    held.id = info.id;
    path.enter(name);
  }
  return 0;
}

}  // namespace tarn::fsutil
