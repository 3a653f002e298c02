// Listing an open directory through its handle: the one wrapper of the port's list_first,
// list_next and list_close that the walks use, and a lookup by name over it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "fsutil/file_system.h"

namespace tarn::fsutil {

// Owns the listing of an open directory, from its first entry (".", ".." included), and ends it.
// The listing starts at the first call of next(), not when it is made, so that a walk can make it
// ahead and ask the system only when it reads.
class DirectoryListing {
 public:
  DirectoryListing(FileSystem& fs, NodeHandle directory, ListingUse use)
      : fs_(fs), directory_(directory), use_(use) {}
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;
  ~DirectoryListing() { end(); }

  // The next entry into `entry`, the first at the first call. False at the end, on any error, and
  // when the listing could not start: could_not_start() tells that case apart.
  bool next(DirectoryEntry& entry);
  bool could_not_start() const { return state_ == State::kRefused; }
  // Ends the listing now; next() gives false from then on.
  void end();

 private:
  enum class State { kNotStarted, kOpen, kEnded, kRefused };
  FileSystem& fs_;
  NodeHandle directory_;
  ListingUse use_;
  SearchHandle listing_ = kNoSearch;
  State state_ = State::kNotStarted;
};

// The entries of an open directory looked up by name: the finder chooses which names match a
// pattern, and this tells what each of them is in the directory that is open. The listing runs
// only as far as the lookups need; entries passed over on the way wait in a table, so a listing
// in another order than the finder's still serves.
class EntriesByName {
 public:
  EntriesByName(FileSystem& fs, NodeHandle directory)
      : listing_(fs, directory, ListingUse::kWhole) {}

  // The entry named exactly `name`, or null when the directory does not list it (or the listing
  // failed). Valid until the next lookup.
  const DirectoryEntry* find(std::u16string_view name);

 private:
  struct Passed {
    std::uint32_t attributes = 0;
    FileId id;
    std::size_t short_name_length = 0;
    char16_t short_name[kMaxShortNameUnits] = {};
  };
  // Looked up by a view of a name, so that a lookup allocates nothing.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view name) const {
      return std::hash<std::u16string_view>{}(name);
    }
  };
  DirectoryListing listing_;
  DirectoryEntry entry_;
  std::unordered_map<std::u16string, Passed, NameHash, std::equal_to<>> passed_;
};

}  // namespace tarn::fsutil
