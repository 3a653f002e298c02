// A small Windows module built in memory, byte by byte, for the tests and the fuzz target of the
// module reader: DOS header, PE header, one section with an export table and a version
// resource. The offsets of its parts are kept, so a test can cut or damage it at each one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarn::testing_support {

struct PeImage {
  std::string bytes;
  // File offsets of the parts.
  std::size_t pe_header = 0, file_header = 0, optional_header = 0, section_table = 0;
  std::size_t section_data = 0, export_directory = 0, export_names = 0, resource_root = 0;
  std::size_t resource_languages = 0, version_block = 0;
  std::uint32_t section_rva = 0;  // the section's address; its data lies at section_data

  void put16(std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value);
    bytes[at + 1] = static_cast<char>(value >> 8);
  }
  void put32(std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  }
};

struct PeImageOptions {
  std::uint16_t machine = 0x014C;
  bool pe32_plus = false;
  bool dll = true;
  std::vector<std::pair<std::string, std::uint32_t>> exports = {{"Alpha", 1}, {"Beta", 2}};
  std::uint16_t version[4] = {1, 2, 3, 4};
};

inline PeImage make_pe_image(const PeImageOptions& options = {}) {
  PeImage image;
  image.bytes.assign(0x200, '\0');
  image.bytes[0] = 'M';
  image.bytes[1] = 'Z';
  image.pe_header = 0x40;
  image.put32(0x3C, static_cast<std::uint32_t>(image.pe_header));
  image.bytes.replace(image.pe_header, 4, std::string("PE\0\0", 4));
  image.file_header = image.pe_header + 4;
  const std::uint16_t optional_length = (options.pe32_plus ? 112 : 96) + 16 * 8;
  image.put16(image.file_header, options.machine);
  image.put16(image.file_header + 2, 1);
  image.put16(image.file_header + 16, optional_length);
  image.put16(image.file_header + 18, options.dll ? 0x2102 : 0x0102);
  image.optional_header = image.file_header + 20;
  image.put16(image.optional_header, options.pe32_plus ? 0x20B : 0x10B);
  image.put32(image.optional_header + 60, 0x200);  // size of the headers
  image.put32(image.optional_header + (options.pe32_plus ? 108 : 92), 16);
  image.section_table = image.optional_header + optional_length;
  image.section_rva = 0x1000;
  image.section_data = 0x200;

  // The section's data: the export directory, its tables and names; then the resource tree.
  std::string data(0x400, '\0');
  const auto put16 = [&](std::size_t at, std::uint32_t v) {
    data[at] = static_cast<char>(v), data[at + 1] = static_cast<char>(v >> 8);
  };
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(v >> (8 * i));
  };
  const auto rva = [&](std::size_t at) {
    return static_cast<std::uint32_t>(image.section_rva + at);
  };
  const std::uint32_t count = static_cast<std::uint32_t>(options.exports.size());
  std::uint32_t base = UINT32_MAX;
  for (const auto& [name, ordinal] : options.exports) base = std::min(base, ordinal);
  if (count == 0) base = 1;
  const std::size_t functions = 40, names = functions + 4 * 16, indexes = names + 4 * count;
  std::size_t strings = indexes + 2 * count;
  put32(16, base);
  put32(20, 16);
  put32(24, count);
  put32(28, rva(functions));
  put32(32, rva(names));
  put32(36, rva(indexes));
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto& [name, ordinal] = options.exports[i];
    put32(functions + 4 * (ordinal - base), rva(0x3F0));
    put32(names + 4 * i, rva(strings));
    put16(indexes + 2 * i, ordinal - base);
    data.replace(strings, name.size() + 1, name + '\0');
    strings += name.size() + 1;
  }
  image.export_directory = image.section_data;
  image.export_names = image.section_data + names;

  // Resource tree: type 16 -> name 1 -> language 0x804 -> data entry -> VS_VERSIONINFO.
  const std::size_t root = 0x100;
  const auto directory = [&](std::size_t at, std::uint32_t id, std::uint32_t target) {
    put16(at + 14, 1);
    put32(at + 16, id);
    put32(at + 20, target);
  };
  directory(root, 16, 0x80000000 | 0x18);
  directory(root + 0x18, 1, 0x80000000 | 0x30);
  directory(root + 0x30, 0x804, 0x48);
  const std::size_t block = root + 0x60, block_length = 40 + 52;
  put32(root + 0x48, rva(block));
  put32(root + 0x4C, block_length);
  put16(block, block_length);
  put16(block + 2, 52);
  const std::u16string key = u"VS_VERSION_INFO";
  for (std::size_t i = 0; i < key.size(); ++i) put16(block + 6 + 2 * i, key[i]);
  put32(block + 40, 0xFEEF04BD);
  put32(block + 48, std::uint32_t{options.version[0]} << 16 | options.version[1]);
  put32(block + 52, std::uint32_t{options.version[2]} << 16 | options.version[3]);
  put32(block + 56, std::uint32_t{options.version[0]} << 16 | options.version[1]);
  put32(block + 60, std::uint32_t{options.version[2]} << 16 | options.version[3]);
  image.resource_root = image.section_data + root;
  image.resource_languages = image.section_data + root + 0x30;
  image.version_block = image.section_data + block;

  const std::size_t directories = image.optional_header + (options.pe32_plus ? 112 : 96);
  image.put32(directories, image.section_rva);
  image.put32(directories + 4, 40);
  image.put32(directories + 16, rva(root));
  image.put32(directories + 20, 0x100);
  image.bytes.replace(image.section_table, 8, std::string(".rdata\0\0", 8));
  image.put32(image.section_table + 8, static_cast<std::uint32_t>(data.size()));
  image.put32(image.section_table + 12, image.section_rva);
  image.put32(image.section_table + 16, static_cast<std::uint32_t>(data.size()));
  image.put32(image.section_table + 20, static_cast<std::uint32_t>(image.section_data));
  image.bytes += data;
  return image;
}

}  // namespace tarn::testing_support
