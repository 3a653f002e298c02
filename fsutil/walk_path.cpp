#include "fsutil/walk_path.h"

namespace tarn::fsutil {
namespace {

void drop_final_backslash(std::u16string& path) {
  if (!path.empty() && path.back() == u'\\') path.pop_back();
}

void cut_last_part(std::u16string& path) {
  // Names hold no backslash: the last one starts the name entered last.
  const std::size_t cut = path.rfind(u'\\');
  path.resize(cut == std::u16string::npos ? 0 : cut);
}

// `path` with every part's trailing dots and spaces dropped, as Wine gives the path behind a
// handle for a Unix name that ends so.
std::u16string without_trailing_dots(std::u16string_view path) {
  std::u16string out;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == u'\\') {
      std::size_t end = out.size();
      const std::size_t start = out.rfind(u'\\') == std::u16string::npos ? 0 : out.rfind(u'\\') + 1;
      while (end > start + 1 && (out[end - 1] == u'.' || out[end - 1] == u' ')) --end;
      out.resize(end);
      if (i < path.size()) out.push_back(u'\\');
    } else {
      out.push_back(path[i]);
    }
  }
  return out;
}

bool ends_a_part_in_dot_or_space(std::u16string_view path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if ((i == path.size() || path[i] == u'\\') && (path[i - 1] == u'.' || path[i - 1] == u' ')) {
      return true;
    }
  }
  return false;
}

// Whether `path` is `level`, a backslash and `name`: exactly, or as the system compares names
// (whose upper-case table maps one UTF-16 unit to one, so case never changes a length); else,
// where a part ends in a dot or a space, with those dropped from every part on both sides.
bool names_entry(FileSystem& fs, std::u16string_view path, std::u16string_view level,
                 std::u16string_view name) {
  if (path.size() == level.size() + 1 + name.size() && path[level.size()] == u'\\') {
    const std::u16string_view head = path.substr(0, level.size());
    const std::u16string_view tail = path.substr(level.size() + 1);
    if ((head == level || fs.same_name(head, level)) &&
        (tail == name || fs.same_name(tail, name))) {
      return true;
    }
  }
  if (!ends_a_part_in_dot_or_space(level) && !ends_a_part_in_dot_or_space(name)) return false;
  std::u16string entry(level);
  entry.push_back(u'\\');
  entry.append(name);
  return fs.same_name(without_trailing_dots(path), without_trailing_dots(entry));
}

}  // namespace

bool WalkPath::start(FileSystem& fs, NodeHandle directory, NodeInfo& info) {
  if (!fs.describe(directory, info, level_)) return false;
  drop_final_backslash(level_);
  stored_.clear();
  if (fs.normalized_path(directory, behind_)) stored_as(behind_);
  return true;
}

bool WalkPath::describe_entry(FileSystem& fs, NodeHandle node, std::u16string_view name,
                              NodeInfo& info, bool& holds_entry) {
  holds_entry = false;
  if (!fs.describe(node, info, behind_)) return false;
  holds_entry = is_entry(fs, behind_, name);
  return true;
}

bool WalkPath::describe_level(FileSystem& fs, NodeHandle level, bool& holds_level) {
  holds_level = false;
  NodeInfo info;
  if (!fs.describe(level, info, behind_)) return false;
  // The level is its parent's entry of its last name, in either spelling.
  const auto split = [&](std::u16string_view path) {
    const std::size_t cut = path.rfind(u'\\');
    return cut != std::u16string_view::npos &&
           names_entry(fs, behind_, path.substr(0, cut), path.substr(cut + 1));
  };
  holds_level = split(level_) || (!stored_.empty() && split(stored_));
  return true;
}

void WalkPath::enter(std::u16string_view name) {
  level_.push_back(u'\\');
  level_.append(name);
  if (!stored_.empty()) {
    stored_.push_back(u'\\');
    stored_.append(name);
  }
}

void WalkPath::leave() {
  cut_last_part(level_);
  if (!stored_.empty()) cut_last_part(stored_);
}

void WalkPath::stored_as(std::u16string_view stored) {
  stored_.assign(stored);
  drop_final_backslash(stored_);
  if (stored_ == level_) stored_.clear();
}

bool WalkPath::is_entry(FileSystem& fs, std::u16string_view path, std::u16string_view name) const {
  return names_entry(fs, path, level_, name) ||
         (!stored_.empty() && names_entry(fs, path, stored_, name));
}

}  // namespace tarn::fsutil
