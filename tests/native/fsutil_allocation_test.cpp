// The listing and deletion loops allocate per directory, never per entry: counted through the
// global allocator over a port that itself allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "fsutil/code_page_edge.h"

namespace {
// Counts every call to the replaced global operator new; the tests compare differences, so
// allocations made elsewhere in the process cancel out.
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  // malloc(0) may return null, which would wrongly throw, so a zero size asks for one byte.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// Both deletes are replaced because the replaced new uses malloc, so its memory must go back
// through free.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace tarn::fsutil {
namespace {

// One directory that lists ".", ".." and `files` files, by path and through its handle; every
// change succeeds and changes nothing.
class SyntheticFileSystem final : public FileSystem {
 public:
  explicit SyntheticFileSystem(int files) : files_(files) {}

  // There is only one directory, so the handle is a constant, and the first entry comes from the
  // same path as every later one.
  SearchHandle find_first(const char16_t*, FindEntry& first) override {
    position_ = 0;
    find_next(0, first);
    return 1;
  }
  bool find_next(SearchHandle, FindEntry& next) override { return entry_at(position_++, next); }
  void find_close(SearchHandle) override {}
  // Follows the GetFullPathName convention: if the room is too small it returns the length plus
  // the NUL, otherwise the length alone; a path of 8 units with room 7 returns 9.
  std::size_t full_path(const char16_t* path, char16_t* buffer, std::size_t size) override {
    const std::size_t length = std::char_traits<char16_t>::length(path);
    if (length + 1 > size) return length + 1;
    std::copy_n(path, length + 1, buffer);
    return length;
  }
  std::uint32_t attributes(const char16_t*) override { return kAttributeDirectory; }
  NodeHandle open_path(const char16_t*, std::uint32_t) override { return 1; }
  // Names and paths here are ASCII, which every code page holds as it is.
  bool from_code_page(std::string_view text, std::u16string& out) override {
    out.assign(text.begin(), text.end());
    return true;
  }
  bool to_code_page(std::u16string_view text, std::string& out) override {
    out.assign(text.begin(), text.end());
    return true;
  }

  std::uint32_t last_error() override { return 0; }
  void set_last_error(std::uint32_t) override {}
  NodeHandle open_at(NodeHandle, std::u16string_view name, std::uint32_t) override {
    // The name goes into a fixed array, clamped to its size, so opening a child never touches the
    // heap.
    opened_length_ = std::min(name.size(), std::size(opened_));
    std::copy_n(name.begin(), opened_length_, opened_);
    return 2;
  }
  void close(NodeHandle) noexcept override {}
  bool query(NodeHandle, NodeInfo& info) override {
    info = NodeInfo{0, kFileId, 1, 1};
    return true;
  }
  bool describe(NodeHandle node, NodeInfo& info, std::u16string& path) override {
    info = NodeInfo{0, FileId{kFileId.low, 0}, 0, 1};
    // The path behind the handle, written into the room `path` has, as the adapter does.
    path.assign(u"\\d");
    // Handle 2 comes from open_at and names the opened child; any other handle is the directory
    // itself.
    if (node == 2) path.append(u"\\").append(opened_, opened_length_);
    return true;
  }
  bool inspect(NodeHandle, NodeInfo& info) override {
    info = NodeInfo{0, FileId{kFileId.low, 0}, 0, 1};
    return true;
  }
  bool normalized_path(NodeHandle node, std::u16string& path) override {
    NodeInfo info;
    return describe(node, info, path);
  }
  bool same_name(std::u16string_view a, std::u16string_view b) override { return a == b; }
  bool is_volume_root(NodeHandle) override { return false; }
  SearchHandle list_first(NodeHandle, DirectoryEntry& first, ListingUse) override {
    listed_ = 0;
    list_next(0, first);
    return 1;
  }
  bool list_next(SearchHandle, DirectoryEntry& next) override {
    FindEntry entry;
    if (!entry_at(listed_++, entry)) return false;
    next.attributes = entry.attributes;
    next.id = kFileId;
    next.name_length = std::char_traits<char16_t>::length(entry.name);
    std::copy_n(entry.name, next.name_length, next.name);
    return true;
  }
  void list_close(SearchHandle) noexcept override {}
  NodeHandle create_directory_at(NodeHandle, std::u16string_view) override { return 3; }
  bool set_attributes_of(NodeHandle, std::uint32_t) override { return true; }
  bool delete_node(NodeHandle, Disposition) override { return true; }

 private:
  bool entry_at(int i, FindEntry& entry) const {
    // Index 0 is ".", index 1 is "..", and 2 through files_+1 are files; with 10 files, index 12
    // ends the listing.
    if (i >= 2 + files_) return false;
    entry.attributes = i < 2 ? kAttributeDirectory : 0;
    char name[kMaxPath];
    std::snprintf(name, sizeof name, "%s", i == 0 ? "." : i == 1 ? ".." : "");
    // Names have a fixed width and are numbered from the index, so the first file is
    // file000002.dat and every name is the same length at any count.
    if (i >= 2) std::snprintf(name, sizeof name, "file%06d.dat", i);
    std::copy_n(name, std::strlen(name) + 1, entry.name);
    return true;
  }

  static constexpr FileId kFileId{7, 0};
  int files_;
  char16_t opened_[kMaxNameUnits] = {};
  std::size_t opened_length_ = 0;
  int position_ = 0;
  int listed_ = 0;
};

long allocations_listing(int files) {
  SyntheticFileSystem fs(files);
  // Static room for 2000 caller paths, set up before the count starts, so the caller's buffers
  // never count as allocations.
  static char buffers[2000][kMaxPath * 2];
  static char* pointers[2000];
  for (int i = 0; i < 2000; ++i) pointers[i] = buffers[i];
  const long before = allocations;
  EXPECT_EQ(get_dir_files(fs, "C:\\d\\*.*", pointers, 1), files);
  return allocations - before;
}

long allocations_deleting(int files) {
  SyntheticFileSystem fs(files);
  const long before = allocations;
  EXPECT_EQ(del_file(fs, "C:\\d\\*.*"), 0);
  return allocations - before;
}

TEST(Allocations, ListingAndDeletingDoNotAllocatePerEntry) {
  // The counts are equal only if no allocation grows with the number of entries, between 10 and
  // 2000.
  EXPECT_EQ(allocations_listing(10), allocations_listing(2000));
  EXPECT_EQ(allocations_deleting(10), allocations_deleting(2000));
}

}  // namespace
}  // namespace tarn::fsutil
