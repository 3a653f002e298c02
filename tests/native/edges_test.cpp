// The two edges, which make every path whole before the core sees it: tarn.dll's converts from
// the code page, takes the full path and applies the "A" calls' limits; tarnw.dll's makes the
// long form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "fsutil/code_page_edge.h"
#include "fsutil/finder.h"
#include "fsutil/utf16_edge.h"
#include "native/widths.h"

namespace tarn::fsutil {
namespace {

using fakes::FakeFileSystem;
using fakes::utf16;

TEST(CodePageEdge, RefusesPatternsAndFullPathsOfMaxPathBytes) {
  FakeFileSystem paths;
  fakes::FakeTree& fs = paths.tree;
  PatternFinder ansi(paths);
  ResolvedPattern resolved;
  // The pattern as tarn.dll's caller writes it: in the code page of the file calls.
  const auto find_ansi = [&](const std::string& pattern) {
    std::string bytes;
    paths.to_code_page(utf16(pattern), bytes);
    ansi.close();
    return resolve_pattern(paths, bytes.c_str(), resolved) && ansi.start(resolved);
  };
  const auto find_wide = [&](const std::string& pattern) {
    ResolvedPattern wide;
    PatternFinder finder(paths);
    return resolve_pattern_w(paths, utf16(pattern).c_str(), wide) && finder.start(wide);
  };
  const std::string long_name(250, 'n');
  fs.add_file("C:\\work\\" + long_name + "\\f");

  // 260 bytes: refused before the platform is asked.
  const std::string too_long = "C:\\work\\" + long_name + "\\f";
  ASSERT_EQ(too_long.size(), 260u);
  EXPECT_FALSE(find_ansi(too_long));
  EXPECT_EQ(fs.last_error(), kErrorInvalidName);
  EXPECT_TRUE(fs.calls({"FindFirstFile"}).empty());
  EXPECT_TRUE(find_wide(too_long)) << "tarnw.dll's paths go on to the long limit";

  // A relative pattern that fits, whose full path does not: refused before a search starts, so
  // none is left open.
  const std::string relative = long_name + "\\f";
  EXPECT_FALSE(find_ansi(relative));
  EXPECT_EQ(fs.last_error(), kErrorInvalidName);
  EXPECT_EQ(fs.calls({"FindFirstFile"}).size(), 1u)
      << "only tarnw.dll's search of the long pattern ran";
  EXPECT_FALSE(ansi.find_next());

  // Measured in the code page's bytes: 130 characters of two bytes each are too many.
  paths.code_page = "CP936";
  std::string wide_name;
  for (int i = 0; i < 130; ++i) wide_name += "\xE4\xB8\xAD";  // U+4E2D, two bytes in CP936
  fs.add_file("C:\\" + wide_name);
  EXPECT_FALSE(find_ansi("C:\\" + wide_name));
  EXPECT_EQ(fs.last_error(), kErrorInvalidName);
  EXPECT_FALSE(find_ansi("C:\\" + wide_name.substr(0, 3 * 128)));  // 259 bytes: asked, not found
  EXPECT_EQ(fs.last_error(), kErrorFileNotFound);
}

template <class Width>
class EveryEdge : public testing::Test {
 protected:
  Width width;
};
TYPED_TEST_SUITE(EveryEdge, Widths, WidthNames);

// Each call takes its full path once, at its edge: the core and the finder ask for none, and the
// long form, which is a full path already, is not resolved again.
TYPED_TEST(EveryEdge, EachCallAsksForTheFullPathOnce) {
  fakes::FakeTree& fs = this->width.tree();
  fs.add_file("C:\\work\\d\\a.txt");
  fs.add_file("C:\\work\\t\\f");
  const auto full_paths = [&] {
    std::size_t count = 0;
    for (const std::string& call : this->width.fs.calls()) {
      count += call.starts_with("GetFullPathName ") ? 1 : 0;
    }
    return count;
  };
  PathBuffers<typename TypeParam::Char> buffers;
  std::size_t before = full_paths();
  EXPECT_EQ(this->width.list("d\\*.txt", buffers), 1);
  EXPECT_EQ(full_paths() - before, 1u) << "GetDirFiles";
  before = full_paths();
  EXPECT_EQ(this->width.delete_files("d\\*.txt"), 0);
  EXPECT_EQ(full_paths() - before, 1u) << "DelFile";
  before = full_paths();
  EXPECT_EQ(this->width.create_dir("n\\m"), 0);
  EXPECT_EQ(full_paths() - before, 1u) << "CreateDir";
  before = full_paths();
  EXPECT_EQ(this->width.delete_tree("t"), 0);
  EXPECT_EQ(full_paths() - before, 1u) << "DelDir";
}

}  // namespace
}  // namespace tarn::fsutil
