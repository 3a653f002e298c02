#include "fsutil/finder.h"

#include <utility>

namespace tarn::fsutil {
namespace {

std::size_t length_within(const char16_t* text, std::size_t limit) {
  std::size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

}  // namespace

bool PatternFinder::start(const ResolvedPattern& pattern) {
  // A second search would leave the first open.
  if (search_handle_ != kNoSearch) {
    fs_.set_last_error(kErrorInvalidName);
    return false;
  }
  pattern_ = &pattern;
  next_entry_ = &records_[0];
  search_handle_ = fs_.find_first(pattern.search.c_str(), *next_entry_);
  if (search_handle_ == kNoSearch) {
    const std::uint32_t error = fs_.last_error();
    close();
    fs_.set_last_error(error);
    return false;
  }
  return true;
}

bool PatternFinder::find_next() {
  if (search_handle_ == kNoSearch || exhausted_) return false;
  if (current_entry_ == nullptr) current_entry_ = &records_[1];
  std::swap(current_entry_, next_entry_);
  // Asking again after the end would hand out a stale record as current, so the search is
  // asked no more once it has said it is done.
  exhausted_ = !fs_.find_next(search_handle_, *next_entry_);
  return !exhausted_;
}

bool PatternFinder::is_dots() const {
  if (!matches_mask(kAttributeDirectory)) return false;
  const char16_t* name = current_entry_->name;
  return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}

bool PatternFinder::matches_mask(std::uint32_t mask) const {
  return current_entry_ != nullptr && (current_entry_->attributes & mask) != 0;
}

std::u16string_view PatternFinder::file_name() const {
  if (current_entry_ == nullptr) return {};
  // The platform ends the name with a NUL within the record; the bound keeps a malformed
  // record from being read past its end.
  return {current_entry_->name, length_within(current_entry_->name, kMaxPath)};
}

std::u16string_view PatternFinder::short_name() const {
  if (current_entry_ == nullptr) return {};
  return {current_entry_->short_name, length_within(current_entry_->short_name, kMaxShortName)};
}

const std::u16string& PatternFinder::folder() const {
  static const std::u16string kNone;
  return pattern_ == nullptr ? kNone : pattern_->folder;
}

void PatternFinder::file_path(std::u16string& path) const {
  path.assign(folder());
  path.append(file_name());
}

void PatternFinder::close() {
  pattern_ = nullptr;
  current_entry_ = nullptr;
  next_entry_ = nullptr;
  exhausted_ = false;
  if (search_handle_ != kNoSearch) {
    fs_.find_close(search_handle_);
    search_handle_ = kNoSearch;
  }
}

}  // namespace tarn::fsutil
