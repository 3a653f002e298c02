// The path operations of the file-system port over the in-memory tree (fake_tree.h), in UTF-16
// as the port takes them: every call converts its path to UTF-8 (lone surrogates kept, as
// WTF-8), strips the long "\\?\" prefix the way the platform does, and hands it to the tree;
// names come back as UTF-16. UTF-8 never puts a separator byte inside a character, so the tree's
// rules hold for every name.
//
// The code page of the file calls is a named iconv code page ("UTF-8" unless a test sets
// another: "CP1252", "CP936", "CP932", "CP437" for an OEM one). Its conversions are exact or
// refused, as the Win32 adapter's are: a character that converts only by a one-way mapping (the
// yen sign to 0x5C in CP932) does not read back as itself and counts as not exact.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_tree.h"
#include "fsutil/file_system.h"

namespace tarn::fakes {

class FakeFileSystem final : public fsutil::FileSystem {
 public:
  FakeFileSystem() : fsutil::FileSystem(tree) {}

  // The tree, set up and inspected with UTF-8 paths in their plain form ("C:\work\..."), and
  // the handle operations, recorded in tree.calls().
  FakeTree tree;
  // The code page of the file calls, as iconv names it.
  std::string code_page = "UTF-8";

  // Every path call so far as "Name argument", the argument in UTF-8 as the utilities passed it.
  const std::vector<std::string>& calls() const { return calls_; }

  fsutil::SearchHandle find_first(const char16_t* pattern, fsutil::FindEntry& first) override;
  bool find_next(fsutil::SearchHandle search, fsutil::FindEntry& next) override;
  void find_close(fsutil::SearchHandle search) override;
  std::size_t full_path(const char16_t* path, char16_t* buffer, std::size_t size) override;
  std::uint32_t attributes(const char16_t* path) override;
  fsutil::NodeHandle open_path(const char16_t* path, std::uint32_t access) override;
  bool from_code_page(std::string_view text, std::u16string& out) override;
  bool to_code_page(std::u16string_view text, std::string& out) override;

 private:
  // Records the call and gives the path the tree takes.
  std::string narrow(const char* name, const char16_t* path);

  std::vector<std::string> calls_;
};

}  // namespace tarn::fakes
