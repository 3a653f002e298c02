#include "fsutil/walk_path.h"

namespace tarn::fsutil {

bool WalkPath::start(FileSystem& fs, NodeHandle directory, NodeInfo& info) {
  if (!fs.describe(directory, info, level_)) return false;
  if (!level_.empty() && level_.back() == u'\\') level_.pop_back();
  return true;
}

bool WalkPath::describe_entry(FileSystem& fs, NodeHandle node, std::u16string_view name,
                              NodeInfo& info, bool& holds_entry) {
  holds_entry = false;
  if (!fs.describe(node, info, behind_)) return false;
  holds_entry = is_entry(behind_, name);
  return true;
}

void WalkPath::enter(std::u16string_view name) {
  level_.push_back(u'\\');
  level_.append(name);
}

void WalkPath::leave() {
  // Names hold no backslash: the last one starts the name entered last.
  const std::size_t cut = level_.rfind(u'\\');
  level_.resize(cut == std::u16string::npos ? 0 : cut);
}

bool WalkPath::is_entry(std::u16string_view path, std::u16string_view name) const {
  return path.size() == level_.size() + 1 + name.size() && path.starts_with(level_) &&
         path[level_.size()] == u'\\' && path.ends_with(name);
}

}  // namespace tarn::fsutil
