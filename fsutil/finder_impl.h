// The definitions of the pattern finder's members, for the two files that instantiate it:
// finder.cpp (ANSI) and wide_finder.cpp (UTF-16), apart so that a module using only one width
// links only that one.
#pragma once

#include <utility>

#include "fsutil/finder.h"
#include "fsutil/path_text.h"

namespace tarn::fsutil {
namespace finder_detail {

template <class Char>
std::size_t length_within(const Char* text, std::size_t limit) {
  std::size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

template <class Char>
constexpr Char kEveryEntry[] = {'*', '.', '*', 0};

}  // namespace finder_detail

template <class Char>
bool BasicPatternFinder<Char>::FindFile(const Char* pattern) {
  Close();
  if (pattern == nullptr) pattern = finder_detail::kEveryEntry<Char>;
  // The platform and every buffer below are sized for the width's longest path; a longer
  // pattern is refused before anything is asked of the file system.
  constexpr std::size_t limit = kPathLimit<Char>;
  if (finder_detail::length_within(pattern, limit) >= limit) {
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

  FullPathBuffer<Char> full;
  const std::size_t length = fs_.full_path(pattern, full.data(), limit);
  if (length == 0 || length >= limit) {
    Close();
    fs_.nodes().set_last_error(kErrorInvalidName);
    return false;
  }
  const PathText<Char> text(fs_);
  root_.assign(text.finder_root(StringView(full.data(), length)));
  rootEndsInSeparator_ = text.ends_with_separator(root_);
  return true;
}

template <class Char>
bool BasicPatternFinder<Char>::FindNext() {
  if (searchHandle_ == kNoSearch || exhausted_) return false;
  if (currentEntry_ == nullptr) currentEntry_ = &records_[1];
  std::swap(currentEntry_, nextEntry_);
  // Asking again after the end would hand out a stale record as current, so the search is
  // asked no more once it has said it is done.
  exhausted_ = !fs_.find_next(searchHandle_, *nextEntry_);
  return !exhausted_;
}

template <class Char>
bool BasicPatternFinder<Char>::IsDots() const {
  if (!MatchesMask(kAttributeDirectory)) return false;
  const Char* name = currentEntry_->name;
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

template <class Char>
bool BasicPatternFinder<Char>::MatchesMask(std::uint32_t mask) const {
  return currentEntry_ != nullptr && (currentEntry_->attributes & mask) != 0;
}

template <class Char>
auto BasicPatternFinder<Char>::GetFileName() const -> StringView {
  if (currentEntry_ == nullptr) return {};
  // The platform ends the name with a NUL within the record; the bound keeps a malformed
  // record from being read past its end.
  return StringView(currentEntry_->name,
                    finder_detail::length_within(currentEntry_->name, kMaxPath));
}

template <class Char>
auto BasicPatternFinder<Char>::GetFilePath() const -> String {
  String path;
  GetFilePath(path);
  return path;
}

template <class Char>
void BasicPatternFinder<Char>::GetFilePath(String& path) const {
  path.assign(root_);
  if (!rootEndsInSeparator_) path.push_back(separator_);
  path.append(GetFileName());
}

template <class Char>
void BasicPatternFinder<Char>::Close() {
  currentEntry_ = nullptr;
  nextEntry_ = nullptr;
  exhausted_ = false;
  if (searchHandle_ != kNoSearch) {
    fs_.find_close(searchHandle_);
    searchHandle_ = kNoSearch;
  }
}

}  // namespace tarn::fsutil
