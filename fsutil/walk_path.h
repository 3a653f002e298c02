// The path of the level a walk works at, as the handles themselves say it, carried down the walk:
// taken once from the handle of the level the walk starts at, a name appended on the way down
// and cut on the way up. Each entry the walk opens by its name is asked for the path behind its
// handle; that path must be the level's path and the name. This is what proves that the handle
// holds the listed entry itself, and not what a link there leads to, on every platform: Windows
// opens a link as itself when asked, but Wine opens a Unix symbolic link as its target, and a
// link to a file even lists as that file with the file's identity. No platform is detected: where
// the platform honours the request, the check costs one question per entry and never fails.
#pragma once

#include <string>
#include <string_view>

#include "fsutil/file_system.h"

namespace tarn::fsutil {

class WalkPath {
 public:
  // Starts at the directory open as `directory`: describes it into `info` and takes its path.
  bool start(FileSystem& fs, NodeHandle directory, NodeInfo& info);

  // Describes the node opened by `name` in the level at work into `info`, and tells whether the
  // path behind its handle is that entry's own. False, with the last error kept, when the
  // question fails; false, too, for a handle that holds anything else.
  bool describe_entry(FileSystem& fs, NodeHandle node, std::u16string_view name, NodeInfo& info,
                      bool& holds_entry);

  // The level at work becomes its entry `name`, or its parent again.
  void enter(std::u16string_view name);
  void leave();

  // Whether `path` is the path of the entry `name` of the level at work.
  bool is_entry(std::u16string_view path, std::u16string_view name) const;

 private:
  std::u16string level_;   // without a trailing backslash: a volume's root is empty
  std::u16string behind_;  // the path behind the handle last described, reused
};

}  // namespace tarn::fsutil
