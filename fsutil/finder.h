// The pattern finder: enumerates the directory entries that match a wildcard pattern, one
// behind the platform search, and gives each entry's full path. It takes the pattern as an edge
// resolved it (ResolvedPattern) and asks the system for no path of its own.
//
// Every user follows one loop: start; then repeat { more = find_next(); inspect the current
// entry } while more; then close (or let the finder go out of scope). find_next comes before the
// first inspection, and the pass in which it returns false still inspects the last entry, so
// every entry is seen exactly once, in the platform's order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fsutil/file_system.h"

namespace tarn::fsutil {

// A pattern as an edge hands it on (code_page_edge.h, utf16_edge.h): what the platform search is
// asked, and the folder of the pattern's full path, ending in a separator (path::pattern_folder),
// where the entries are and how each entry's path begins. tarn.dll's search is asked the pattern
// as the caller wrote it, as FindFirstFileA was: the full path would drop a trailing dot, which
// the search reads ("*." matches the names without an extension). tarnw.dll's is asked the long
// form, a full path, with a mask that ends in a dot put back as written (path::dotted_mask).
struct ResolvedPattern {
  std::u16string search;
  std::u16string folder;
};

class PatternFinder {
 public:
  explicit PatternFinder(FileSystem& fs) : fs_(fs) {}
  PatternFinder(const PatternFinder&) = delete;
  PatternFinder& operator=(const PatternFinder&) = delete;
  ~PatternFinder() { close(); }

  // Starts the search of `pattern`, which must stay until close(). False when nothing matches,
  // the search cannot start, or one is running already (a second would leave the first open);
  // the thread's last error then says why.
  bool start(const ResolvedPattern& pattern);

  // Makes the entry fetched ahead current and fetches the next one. False when there is no
  // further entry (end of listing and fetch errors alike); the current entry is still valid.
  bool find_next();

  bool is_dots() const;
  bool matches_mask(std::uint32_t mask) const;
  std::u16string_view file_name() const;
  // The current entry's 8.3 name, empty when the file system gave none.
  std::u16string_view short_name() const;

  // The folder of the pattern searched: where the entries are, and how each entry's path begins.
  // Empty while no search runs.
  const std::u16string& folder() const;

  // The current entry's full path into `path`: folder, then name. Reuses the storage of `path`,
  // so a listing needs no allocation per entry.
  void file_path(std::u16string& path) const;

  void close();

 private:
  FileSystem& fs_;
  const ResolvedPattern* pattern_ = nullptr;  // the caller's, kept from start to close
  // The two records are exchanged by swapping these pointers; both point into records_ or
  // are null while the finder is closed.
  FindEntry records_[2];
  FindEntry* current_entry_ = nullptr;
  FindEntry* next_entry_ = nullptr;
  SearchHandle search_handle_ = kNoSearch;
  bool exhausted_ = false;
};

}  // namespace tarn::fsutil
