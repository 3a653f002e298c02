#include "pe/module.h"

#include <cstdio>

#include "pe/byte_view.h"

namespace tarn::pe {
namespace {

constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x010B;
constexpr std::uint16_t kPe32PlusMagic = 0x020B;
constexpr std::uint16_t kFileIsDll = 0x2000;
constexpr std::size_t kFileHeaderLength = 20;
constexpr std::size_t kSectionHeaderLength = 40;
constexpr std::uint32_t kExportDirectoryIndex = 0;
constexpr std::uint32_t kResourceDirectoryIndex = 2;

}  // namespace

std::optional<ModuleHeaders> read_headers(std::string_view file, std::string& fault) {
  const ByteView bytes(file);
  if (bytes.size() < 2 || file.substr(0, 2) != "MZ") {
    fault = bytes.size() < 2 ? "the file is too short" : "the file does not begin with \"MZ\"";
    return std::nullopt;
  }
  const std::optional<std::uint32_t> pe_offset = bytes.u32(0x3C);
  if (!pe_offset) {
    fault = "the file ends inside the DOS header";
    return std::nullopt;
  }
  const std::optional<std::uint32_t> signature = bytes.u32(*pe_offset);
  if (!signature) {
    fault = "the PE header lies past the end of the file";
    return std::nullopt;
  }
  if (*signature != kPeSignature) {
    fault = "the PE signature is missing";
    return std::nullopt;
  }
  const std::uint64_t file_header = std::uint64_t{*pe_offset} + 4;
  if (!bytes.contains(file_header, kFileHeaderLength)) {
    fault = "the file ends inside the PE header";
    return std::nullopt;
  }
  ModuleHeaders headers;
  headers.machine = *bytes.u16(file_header);
  const std::uint16_t section_count = *bytes.u16(file_header + 2);
  const std::uint16_t optional_length = *bytes.u16(file_header + 16);
  headers.is_dll = (*bytes.u16(file_header + 18) & kFileIsDll) != 0;

  const std::uint64_t optional_header = file_header + kFileHeaderLength;
  const std::optional<std::uint16_t> magic = bytes.u16(optional_header);
  if (!magic || !bytes.contains(optional_header, optional_length)) {
    fault = "the file ends inside the optional header";
    return std::nullopt;
  }
  if (*magic != kPe32Magic && *magic != kPe32PlusMagic) {
    fault = "the optional header is of an unknown kind";
    return std::nullopt;
  }
  headers.pe32_plus = *magic == kPe32PlusMagic;
  // The data directories follow the fields whose widths differ between the two kinds.
  const std::uint64_t directory_count_at = optional_header + (headers.pe32_plus ? 108 : 92);
  const std::uint64_t directories = directory_count_at + 4;
  const std::uint64_t optional_end = optional_header + optional_length;
  if (directory_count_at + 4 > optional_end) {
    fault = "the optional header is too short";
    return std::nullopt;
  }
  headers.size_of_headers = *bytes.u32(optional_header + 60);
  const std::uint32_t directory_count = *bytes.u32(directory_count_at);
  const auto directory = [&](std::uint32_t index) {
    DataDirectory entry;
    const std::uint64_t at = directories + std::uint64_t{index} * 8;
    if (index < directory_count && at + 8 <= optional_end) {
      entry.rva = *bytes.u32(at);
      entry.size = *bytes.u32(at + 4);
    }
    return entry;
  };
  headers.exports = directory(kExportDirectoryIndex);
  headers.resources = directory(kResourceDirectoryIndex);

  if (!bytes.contains(optional_end, std::uint64_t{section_count} * kSectionHeaderLength)) {
    fault = "the section table runs past the end of the file";
    return std::nullopt;
  }
  headers.sections.reserve(section_count);
  for (std::uint64_t at = optional_end, i = 0; i < section_count; ++i, at += kSectionHeaderLength) {
    headers.sections.push_back(
        Section{*bytes.u32(at + 12), *bytes.u32(at + 8), *bytes.u32(at + 20), *bytes.u32(at + 16)});
  }
  return headers;
}

int bitness(const ModuleHeaders& headers) {
  switch (headers.machine) {
    case kMachineX86:
      return 32;
    case kMachineX64:
      return 64;
    default:
      return 0;
  }
}

std::string machine_name(std::uint16_t machine) {
  switch (machine) {
    case kMachineX86:
      return "x86";
    case kMachineX64:
      return "x64";
    case kMachineArm64:
      return "ARM64";
    default:
      char text[16];
      std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(machine));
      return text;
  }
}

std::optional<std::uint64_t> file_offset(const ModuleHeaders& headers, std::uint64_t file_size,
                                         std::uint32_t rva, std::uint32_t length) {
  const auto inside_file = [&](std::uint64_t offset) -> std::optional<std::uint64_t> {
    if (offset > file_size || length > file_size - offset) return std::nullopt;
    return offset;
  };
  const std::uint64_t end = std::uint64_t{rva} + length;
  for (const Section& section : headers.sections) {
    // Only the bytes stored in the file count; the rest of a section is zeros at load time.
    if (rva >= section.virtual_address &&
        end <= std::uint64_t{section.virtual_address} + section.raw_size) {
      return inside_file(std::uint64_t{section.raw_offset} + (rva - section.virtual_address));
    }
  }
  if (end <= headers.size_of_headers) return inside_file(rva);
  return std::nullopt;
}

std::string FileVersion::text() const {
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
         std::to_string(parts[2]) + "." + std::to_string(parts[3]);
}

}  // namespace tarn::pe
