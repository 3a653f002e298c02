#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pe/module.h"
#include "support/pe_image.h"

namespace tarn::pe {
namespace {

using testing_support::make_pe_image;
using testing_support::PeImage;
using testing_support::PeImageOptions;

struct Read {
  std::optional<ModuleHeaders> headers;
  std::optional<std::vector<ExportedName>> exports;
  std::optional<VersionResource> version;
  std::string fault;  // the first reader's fault
};

// Every reader in turn, as the doctor runs them, stopping at the first fault.
Read read_all(std::string_view bytes) {
  Read read;
  read.headers = read_headers(bytes, read.fault);
  if (!read.headers) return read;
  read.exports = read_exports(bytes, *read.headers, read.fault);
  if (!read.exports) return read;
  read.version = read_version_resource(bytes, *read.headers, read.fault);
  return read;
}

TEST(PeModule, ReadsMachineKindExportsAndVersionOfBothOptionalHeaders) {
  for (const bool pe32_plus : {false, true}) {
    SCOPED_TRACE(pe32_plus);
    PeImageOptions options;
    options.pe32_plus = pe32_plus;
    options.machine = pe32_plus ? kMachineX64 : kMachineX86;
    options.exports = {{"First", 3}, {"Second", 4}, {"Third", 7}};
    const Read read = read_all(make_pe_image(options).bytes);
    ASSERT_TRUE(read.version) << read.fault;
    EXPECT_EQ(bitness(*read.headers), pe32_plus ? 64 : 32);
    EXPECT_TRUE(read.headers->is_dll);
    EXPECT_EQ(*read.exports,
              (std::vector<ExportedName>{{"First", 3}, {"Second", 4}, {"Third", 7}}));
    EXPECT_EQ(read.version->file_version.text(), "1.2.3.4");
  }
  PeImageOptions program;
  program.dll = false;
  program.machine = kMachineArm64;
  const Read read = read_all(make_pe_image(program).bytes);
  ASSERT_TRUE(read.headers);
  EXPECT_FALSE(read.headers->is_dll);
  EXPECT_EQ(bitness(*read.headers), 0);
  EXPECT_EQ(machine_name(read.headers->machine), "ARM64");
}

// A module cut at any length is either refused with a fault or read from what is left; with
// AddressSanitizer this shows that no length makes a reader look past the end.
TEST(PeModule, EveryTruncationIsRefusedAtTheHeaderItCuts) {
  const PeImage image = make_pe_image();
  struct Cut {
    std::size_t length;
    std::string fault;
  };
  for (const Cut& cut : {
           Cut{1, "the file is too short"},
           Cut{0x3C + 3, "the file ends inside the DOS header"},
           Cut{image.pe_header + 2, "the PE header lies past the end of the file"},
           Cut{image.file_header + 10, "the file ends inside the PE header"},
           Cut{image.optional_header + 50, "the file ends inside the optional header"},
           Cut{image.section_table + 20, "the section table runs past the end of the file"},
           Cut{image.export_directory + 8, "the export table lies outside the file"},
           Cut{image.resource_root + 4, "the resource tree lies outside the file"},
       }) {
    EXPECT_EQ(read_all(std::string_view(image.bytes).substr(0, cut.length)).fault, cut.fault)
        << cut.length;
  }
  for (std::size_t length = 0; length < image.bytes.size(); ++length) {
    const Read read = read_all(std::string_view(image.bytes).substr(0, length));
    EXPECT_TRUE(!read.fault.empty() || read.version) << length;
  }
}

TEST(PeModule, DamagedTablesAreFaultsNotReads) {
  struct Damage {
    const char* what;
    void (*apply)(PeImage&);
    std::string fault;
  };
  const Damage damages[] = {
      {"no MZ", [](PeImage& m) { m.bytes[0] = 'X'; }, "the file does not begin with \"MZ\""},
      {"PE offset far past the end", [](PeImage& m) { m.put32(0x3C, 0xFFFFFFF0); },
       "the PE header lies past the end of the file"},
      {"no PE signature", [](PeImage& m) { m.bytes[m.pe_header] = 'N'; },
       "the PE signature is missing"},
      {"unknown optional header", [](PeImage& m) { m.put16(m.optional_header, 0x107); },
       "the optional header is of an unknown kind"},
      {"65535 sections", [](PeImage& m) { m.put16(m.file_header + 2, 0xFFFF); },
       "the section table runs past the end of the file"},
      {"names counted past the end",
       [](PeImage& m) { m.put32(m.export_directory + 24, 0x40000000); },
       "the export table's name list lies outside the file"},
      {"a name past the end", [](PeImage& m) { m.put32(m.export_names, 0xFFFFFF00); },
       "an exported name lies past the end of the file"},
      {"a name without its end",
       [](PeImage& m) {
         // The last name's zero and everything after it in the file become letters.
         const std::size_t last = m.bytes.find("Beta");
         m.bytes.replace(last, std::string::npos, std::string(m.bytes.size() - last, 'x'));
       },
       "an exported name lies past the end of the file"},
      {"a name index past the functions", [](PeImage& m) { m.put32(m.export_directory + 20, 1); },
       "an exported name points past the export table's functions"},
      {"a resource directory that holds itself",
       [](PeImage& m) { m.put32(m.resource_root + 20, 0x80000000); },
       "the resource tree is not three levels deep"},
      {"a language that points back at the root",
       [](PeImage& m) { m.put32(m.resource_languages + 20, 0x80000000); },
       "the resource tree is not three levels deep"},
      {"a resource directory past the end",
       [](PeImage& m) { m.put32(m.resource_root + 20, 0x8FFFFFF0); },
       "a resource directory lies past the end of the file"},
      {"resource entries counted past the end",
       [](PeImage& m) { m.put16(m.resource_root + 14, 0xFFFF); },
       "a resource directory's entries run past the end of the file"},
      {"a version block past the end",
       [](PeImage& m) { m.put32(m.resource_root + 0x48, 0x7FFFFFF0); },
       "the version resource lies outside the file"},
      {"a version block of another key", [](PeImage& m) { m.bytes[m.version_block + 6] = 'X'; },
       "the version resource does not begin with VS_VERSION_INFO"},
      {"no fixed information", [](PeImage& m) { m.put32(m.version_block + 40, 0); },
       "the version resource has no fixed file information"},
  };
  for (const Damage& damage : damages) {
    PeImage image = make_pe_image();
    damage.apply(image);
    EXPECT_EQ(read_all(image.bytes).fault, damage.fault) << damage.what;
  }
}

TEST(PeModule, ModuleWithoutExportsOrResourcesReadsAsEmpty) {
  PeImage image = make_pe_image();
  const std::size_t directories = image.optional_header + 96;
  image.put32(directories, 0);       // no export table
  image.put32(directories + 16, 0);  // no resources
  const Read read = read_all(image.bytes);
  EXPECT_EQ(read.fault, "");
  ASSERT_TRUE(read.exports);
  EXPECT_TRUE(read.exports->empty());
  EXPECT_FALSE(read.version);
}

}  // namespace
}  // namespace tarn::pe
