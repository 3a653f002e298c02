#include "fsutil/code_page_edge.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "fsutil/create_dir.h"
#include "fsutil/finder.h"
#include "fsutil/list.h"
#include "fsutil/long_path.h"
#include "path/path.h"

namespace tarn::fsutil {
namespace {

// Whether `name` can end a path written in the code page as it stands: a name a path can carry
// (path::is_plain_name) that path parsing leaves alone.
bool ends_path_as_it_stands(std::u16string_view name) {
  return path::is_plain_name(name) && !path::parsing_changes_name(name);
}

// The name of the finder's current entry in the code page, when it can end a path as it stands
// and converts exactly; else its short name on the same terms (a real one always can; this keeps
// a malformed one from making a listed path name something else); false when neither can be
// given.
bool entry_name(FileSystem& fs, const PatternFinder& finder, std::string& name) {
  const std::u16string_view full_name = finder.file_name();
  if (ends_path_as_it_stands(full_name) && fs.to_code_page(full_name, name) &&
      name.size() < kMaxPath) {
    return true;
  }
  const std::u16string_view short_name = finder.short_name();
  return ends_path_as_it_stands(short_name) && fs.to_code_page(short_name, name);
}

// Whether `path` stays within tarn.dll's limit: shorter than `limit` bytes in the file calls'
// code page (MAX_PATH, or the 248 bytes CreateDirectoryA takes), as the "A" calls measure it. A
// UTF-16 unit takes at most four bytes in any code page, so most paths are decided here without
// converting; a longer one is converted once, as the system would.
bool within_code_page_limit(FileSystem& fs, std::u16string_view path, std::size_t limit) {
  if (path.size() >= kMaxLongPath) return false;
  if (path.size() * 4 < limit) return true;
  std::string bytes;
  fs.to_code_page(path, bytes);
  return bytes.size() < limit;
}

// The full path of `given` into `full`, resolved once, so that the current directory changing
// meanwhile moves nothing: false when it cannot be resolved or takes `limit` bytes or more in the
// code page.
bool full_path_within(FileSystem& fs, const std::u16string& given, std::size_t limit,
                      std::u16string& full) {
  return full_path_of(fs, given.c_str(), full) && within_code_page_limit(fs, full, limit);
}

}  // namespace

bool resolve_pattern(FileSystem& fs, const char* pattern, ResolvedPattern& resolved) {
  if (!fs.from_code_page(pattern, resolved.search)) return false;
  // The caller's own bytes are measured as they stand; the full path, which the current
  // directory joins, is measured once converted.
  std::u16string full;
  if (std::strlen(pattern) >= kMaxPath || !full_path_within(fs, resolved.search, kMaxPath, full)) {
    fs.set_last_error(kErrorInvalidName);
    return false;
  }
  resolved.folder = path::pattern_folder(full);
  return true;
}

std::int32_t create_dir(FileSystem& fs, const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  std::u16string given;
  // The path keeps the "A" calls' MAX_PATH, as the other file functions do, and its full form
  // CreateDirectoryA's limit within it, so that nothing is made that DelDir would then refuse
  // for its length.
  std::u16string full;
  if (std::strlen(path) >= kMaxPath || !fs.from_code_page(path, given) ||
      !full_path_within(fs, given, kMaxDirectoryPath, full)) {
    return -1;
  }
  return create_directory(fs, full, spelling_of(given));
}

DeleteFilesResult del_file(FileSystem& fs, const char* pattern) {
  // A null pattern is no "*.*": it would empty the current directory.
  ResolvedPattern resolved;
  if (pattern == nullptr || !resolve_pattern(fs, pattern, resolved)) return kNoMatch;
  return delete_files(fs, resolved);
}

DeleteTreeResult del_dir(FileSystem& fs, const char* path) {
  std::u16string given;
  if (path == nullptr || !fs.from_code_page(path, given)) return kFilesNotDeleted;
  path::drop_trailing_backslash(given);
  // Judged as given, before it is resolved: "C:" resolves to the drive's current directory, yet
  // names the drive. remove_tree judges the full path again, which catches "..", "X:/" and a
  // relative path from the root.
  if (path::names_root(given)) return kFilesNotDeleted;
  std::u16string full;
  if (!full_path_within(fs, given, kMaxPath, full)) return kFilesNotDeleted;
  return remove_tree(fs, std::move(full));
}

std::int32_t get_dir_files(FileSystem& fs, const char* pattern, char** path_buffers,
                           std::int32_t copy_paths) {
  ResolvedPattern resolved;
  if (!resolve_pattern(fs, pattern == nullptr ? "*.*" : pattern, resolved)) return -1;
  // The folder is the same for every entry: converted once, and when it does not
  // convert exactly no path could be given at all.
  std::string path;
  std::size_t folder_length = 0;
  std::string name;
  return list_into(
      fs, resolved,
      [&](const std::u16string& folder) {
        if (!fs.to_code_page(folder, path)) return false;
        folder_length = path.size();
        return true;
      },
      [&](std::int32_t index, const PatternFinder& finder) {
        if (!entry_name(fs, finder, name)) return Taken::kSkipped;
        if (copy_paths != 0) {
          path.resize(folder_length);
          path.append(name);
          std::memcpy(path_buffers[index], path.c_str(), path.size() + 1);
        }
        return Taken::kCounted;
      });
}

}  // namespace tarn::fsutil
