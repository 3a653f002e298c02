#include "fsutil/finder.h"

#include <utility>

#include "fsutil/long_path.h"
#include "text/path.h"

namespace tarn::fsutil {
namespace {

std::size_t length_within(const char16_t* text, std::size_t limit) {
  std::size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

}  // namespace

bool fits_edge(FileSystem& fs, Edge edge, std::u16string_view path) {
  if (path.size() >= kMaxLongPath) return false;
  if (edge == Edge::kUtf16) return true;
  // A UTF-16 unit takes at least one byte in any code page: most paths are decided here.
  if (path.size() * 4 < kMaxPath) return true;
  std::string bytes;
  fs.to_code_page(path, bytes);
  return bytes.size() < kMaxPath;
}

bool PatternFinder::FindFile(const char16_t* pattern) {
  Close();
  if (pattern == nullptr) pattern = u"*.*";
  // The platform and every buffer below are sized for the edge's longest path; a longer
  // pattern is refused before anything is asked of the file system.
  const std::size_t length = length_within(pattern, kMaxLongPath);
  if (!fits_edge(fs_, edge_, {pattern, length})) {
    fs_.nodes().set_last_error(kErrorInvalidName);
    return false;
  }

  nextEntry_ = &records_[0];
  searchHandle_ = fs_.find_first(pattern, *nextEntry_);
  if (searchHandle_ == kNoSearch) {
    const std::uint32_t error = fs_.nodes().last_error();
    Close();
    fs_.nodes().set_last_error(error);
    return false;
  }

  std::u16string full;
  if (!full_path_of(fs_, pattern, full) || !fits_edge(fs_, edge_, full)) {
    Close();
    fs_.nodes().set_last_error(kErrorInvalidName);
    return false;
  }
  root_.assign(text::finder_root(full));
  rootEndsInSeparator_ = text::ends_with_separator(root_);
  return true;
}

bool PatternFinder::FindNext() {
  if (searchHandle_ == kNoSearch || exhausted_) return false;
  if (currentEntry_ == nullptr) currentEntry_ = &records_[1];
  std::swap(currentEntry_, nextEntry_);
  // Asking again after the end would hand out a stale record as current, so the search is
  // asked no more once it has said it is done.
  exhausted_ = !fs_.find_next(searchHandle_, *nextEntry_);
  return !exhausted_;
}

bool PatternFinder::IsDots() const {
  if (!MatchesMask(kAttributeDirectory)) return false;
  const char16_t* name = currentEntry_->name;
  return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}

bool PatternFinder::MatchesMask(std::uint32_t mask) const {
  return currentEntry_ != nullptr && (currentEntry_->attributes & mask) != 0;
}

std::u16string_view PatternFinder::GetFileName() const {
  if (currentEntry_ == nullptr) return {};
  // The platform ends the name with a NUL within the record; the bound keeps a malformed
  // record from being read past its end.
  return {currentEntry_->name, length_within(currentEntry_->name, kMaxPath)};
}

std::u16string_view PatternFinder::GetShortName() const {
  if (currentEntry_ == nullptr) return {};
  return {currentEntry_->short_name, length_within(currentEntry_->short_name, kMaxShortName)};
}

std::u16string PatternFinder::GetFilePath() const {
  std::u16string path;
  GetFilePath(path);
  return path;
}

void PatternFinder::GetFilePath(std::u16string& path) const {
  path.assign(root_);
  if (!rootEndsInSeparator_) path.push_back(separator_);
  path.append(GetFileName());
}

void PatternFinder::Close() {
  currentEntry_ = nullptr;
  nextEntry_ = nullptr;
  exhausted_ = false;
  if (searchHandle_ != kNoSearch) {
    fs_.find_close(searchHandle_);
    searchHandle_ = kNoSearch;
  }
}

}  // namespace tarn::fsutil
