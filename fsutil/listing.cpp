#include "fsutil/listing.h"

#include <algorithm>

namespace tarn::fsutil {

bool DirectoryListing::next(DirectoryEntry& entry) {
  switch (state_) {
    case State::kNotStarted:
      listing_ = fs_.list_first(directory_, entry, use_);
      state_ = listing_ == kNoSearch ? State::kRefused : State::kOpen;
      return state_ == State::kOpen;
    case State::kOpen:
      // The listing stays open at its end, until end() or the destructor, as the walks expect.
      if (fs_.list_next(listing_, entry)) return true;
      state_ = State::kEnded;
      return false;
    case State::kEnded:
    case State::kRefused:
      break;
  }
  return false;
}

void DirectoryListing::end() {
  if (listing_ != kNoSearch) fs_.list_close(listing_);
  listing_ = kNoSearch;
  if (state_ != State::kRefused) state_ = State::kEnded;
}

const DirectoryEntry* EntriesByName::find(std::u16string_view name) {
  if (auto passed = passed_.find(name); passed != passed_.end()) {
    entry_.attributes = passed->second.attributes;
    entry_.id = passed->second.id;
    entry_.name_length = name.size();
    std::copy(name.begin(), name.end(), entry_.name);
    entry_.short_name_length = passed->second.short_name_length;
    std::copy_n(passed->second.short_name, kMaxShortNameUnits, entry_.short_name);
    passed_.erase(passed);
    return &entry_;
  }
  while (listing_.next(entry_)) {
    if (entry_.name_view() == name) return &entry_;
    // Of a name listed twice, the first entry is kept.
    const auto [place, new_name] = passed_.try_emplace(std::u16string(entry_.name_view()));
    if (!new_name) continue;
    Passed& passed = place->second;
    passed.attributes = entry_.attributes;
    passed.id = entry_.id;
    passed.short_name_length = entry_.short_name_length;
    std::copy_n(entry_.short_name, kMaxShortNameUnits, passed.short_name);
  }
  return nullptr;
}

}  // namespace tarn::fsutil
