// What a Windows module (an .exe or a .dll in the PE format) says about itself: the machine it
// is built for, whether it is a DLL, its export table and its version resource. Each reader
// takes the whole file as bytes and either gives its result or says, in words for the person
// who has to replace the file, where the file stops being a valid module. No offset or count
// the file states is trusted: a read outside the bytes is a fault, never a read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::pe {

// The machine types a PowerBuilder deployment meets (IMAGE_FILE_MACHINE_*).
inline constexpr std::uint16_t kMachineX86 = 0x014C;
inline constexpr std::uint16_t kMachineX64 = 0x8664;
inline constexpr std::uint16_t kMachineArm64 = 0xAA64;

struct Section {
  std::uint32_t virtual_address;
  std::uint32_t virtual_size;
  std::uint32_t raw_offset;
  std::uint32_t raw_size;
};

struct DataDirectory {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

struct ModuleHeaders {
  std::uint16_t machine = 0;
  bool is_dll = false;
  bool pe32_plus = false;  // the optional header of a 64-bit module
  std::uint32_t size_of_headers = 0;
  std::vector<Section> sections;
  DataDirectory exports;
  DataDirectory resources;
};

// The headers, or nothing with `fault` set ("the file ends inside the PE header").
std::optional<ModuleHeaders> read_headers(std::string_view file, std::string& fault);

// 32 or 64 for x86 and x64 modules, 0 for a machine tarn is not built for.
int bitness(const ModuleHeaders& headers);

// "x86", "x64", "ARM64", or the machine number in hexadecimal.
std::string machine_name(std::uint16_t machine);

// The file offset of `length` bytes at `rva`, or nothing when they are not all stored in the
// file: in no section's raw data (nor in the headers), or past the end of the file.
std::optional<std::uint64_t> file_offset(const ModuleHeaders& headers, std::uint64_t file_size,
                                         std::uint32_t rva, std::uint32_t length);

struct ExportedName {
  std::string name;
  std::uint32_t ordinal;
  bool operator==(const ExportedName&) const = default;
};

// The names the module exports with their ordinals, in the table's order (empty for a module
// without an export table), or nothing with `fault` set.
std::optional<std::vector<ExportedName>> read_exports(std::string_view file,
                                                      const ModuleHeaders& headers,
                                                      std::string& fault);

struct FileVersion {
  std::array<std::uint16_t, 4> parts{};
  std::string text() const;  // "1.0.0.3"
  bool operator==(const FileVersion&) const = default;
};

struct VersionResource {
  FileVersion file_version;
  FileVersion product_version;
};

// The fixed part of the module's version resource. Nothing with `fault` empty for a module
// without one; nothing with `fault` set for a resource tree or version block that is damaged.
std::optional<VersionResource> read_version_resource(std::string_view file,
                                                     const ModuleHeaders& headers,
                                                     std::string& fault);

}  // namespace tarn::pe
