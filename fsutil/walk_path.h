// The path of the level a walk works at, as the handles themselves say it, carried down the walk:
// taken once from the handle of the level the walk starts at, a name appended on the way down
// and cut on the way up. Each file the walk opens by its name is asked for the path behind its
// handle; that path must be the level's path and the name. This is what proves that the handle
// holds the listed entry itself, and not what a link there leads to, on every platform: Windows
// opens a link as itself when asked, but Wine opens a Unix symbolic link as its target, and a
// link to a file even lists as that file with the file's identity. No platform is detected: where
// the platform honours the request, the check costs one question per file and never fails. A
// file's path runs through its level's, so it proves the level too; a level nothing beneath
// proved is asked its own path before it is removed.
//
// A level has two spellings. The path behind a handle is the one it was opened by: a part named
// by its 8.3 alias (C:\Users\JOHNSM~1) or in other letters keeps that spelling there, and on
// some volumes (FAT) only in the handle opened by it, the entries beneath reporting the long
// name. So the level's path is carried as opened and as the volume stores it, and an entry's path
// may follow either; parts are compared as the system compares names, case aside.
#pragma once

#include <string>
#include <string_view>

#include "fsutil/file_system.h"

namespace tarn::fsutil {

class WalkPath {
 public:
  // Starts at the directory open as `directory`: describes it into `info` and takes its path,
  // as opened and as stored.
  bool start(FileSystem& fs, NodeHandle directory, NodeInfo& info);

  // Describes the node opened by `name` in the level at work into `info`, and tells whether the
  // path behind its handle is that entry's own. False, with the last error kept, when the
  // question fails.
  bool describe_entry(FileSystem& fs, NodeHandle node, std::u16string_view name, NodeInfo& info,
                      bool& holds_entry);
  // Asks the path behind `level`, held as the level at work, and tells whether it is that
  // level's. False, with the last error kept, when the question fails.
  bool describe_level(FileSystem& fs, NodeHandle level, bool& holds_level);

  // The level at work becomes its entry `name`, or its parent again.
  void enter(std::u16string_view name);
  void leave();
  // The level at work, just entered, is stored as `stored` (a path as normalized_path gives it).
  void stored_as(std::u16string_view stored);

  // Whether `path` is the path of the entry `name` of the level at work.
  bool is_entry(FileSystem& fs, std::u16string_view path, std::u16string_view name) const;

 private:
  std::u16string level_;   // as opened, without a trailing backslash: a volume's root is empty
  std::u16string stored_;  // as stored; empty when no other spelling is known
  std::u16string behind_;  // the path behind the handle last described, reused
};

}  // namespace tarn::fsutil
