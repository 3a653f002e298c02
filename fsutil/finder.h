// The pattern finder: enumerates the directory entries that match a wildcard pattern, one
// behind the platform search, and gives each entry's full path. One definition serves ANSI and
// UTF-16 patterns (PatternFinder and WidePatternFinder).
//
// Every user follows one loop: FindFile; then repeat { more = FindNext(); inspect the
// current entry } while more; then Close (or let the finder go out of scope). FindNext
// comes before the first inspection, and the pass in which it returns false still inspects the
// last entry, so every entry is seen exactly once, in the platform's order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fsutil/file_system.h"

namespace tarn::fsutil {

template <class Char>
class BasicPatternFinder {
 public:
  using String = std::basic_string<Char>;
  using StringView = std::basic_string_view<Char>;

  explicit BasicPatternFinder(BasicFileSystem<Char>& fs) : fs_(fs) {}
  BasicPatternFinder(const BasicPatternFinder&) = delete;
  BasicPatternFinder& operator=(const BasicPatternFinder&) = delete;
  ~BasicPatternFinder() { Close(); }

  // Starts a search; a null pattern means "*.*". False when nothing matches, the search
  // cannot start, or the pattern or its full path is too long for the width (MAX_PATH for
  // ANSI, 32,767 characters for UTF-16); the finder is then closed and the thread's last error
  // says why.
  bool FindFile(const Char* pattern);

  // Makes the entry fetched ahead current and fetches the next one. False when there is no
  // further entry (end of listing and fetch errors alike); the current entry is still valid.
  // Not FindNextFile: <windows.h> defines that as a macro, which would silently rename it.
  bool FindNext();

  bool IsDots() const;
  bool MatchesMask(std::uint32_t mask) const;
  StringView GetFileName() const;

  // The current entry's full path: root, a backslash unless root ends in a separator, name.
  String GetFilePath() const;
  // The same into `path`, reusing its storage, so a listing needs no allocation per entry.
  void GetFilePath(String& path) const;

  void Close();

 private:
  using Entry = BasicFindEntry<Char>;

  BasicFileSystem<Char>& fs_;
  String root_;
  // The two records are exchanged by swapping these pointers; both point into records_ or
  // are null while the finder is closed.
  Entry records_[2];
  Entry* currentEntry_ = nullptr;
  Entry* nextEntry_ = nullptr;
  SearchHandle searchHandle_ = kNoSearch;
  bool exhausted_ = false;
  bool rootEndsInSeparator_ = false;
  static constexpr Char separator_ = '\\';
};

using PatternFinder = BasicPatternFinder<char>;
using WidePatternFinder = BasicPatternFinder<char16_t>;

extern template class BasicPatternFinder<char>;
extern template class BasicPatternFinder<char16_t>;

}  // namespace tarn::fsutil
