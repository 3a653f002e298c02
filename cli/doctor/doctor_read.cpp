// What the doctor reads of each module: the whole file up to a limit, its headers, and what
// tells a PowerBuilder program (its imports), a .NET program's bitness (its runtime header), a
// release (the version resource) and this library (the export table against its .def). Only
// counts and a few short names are kept; the file's bytes are freed when the module is read.
#include <algorithm>

#include "cli/doctor/doctor_checks.h"
#include "cli/platform/platform.h"
#include "cli/streams.h"

namespace tarn::cli {
namespace {

// The read limit: no PowerBuilder program or runtime DLL comes near it.
constexpr std::size_t kModuleBytes = 256 * 1024 * 1024;
// How many names the .def does not list are named in a finding, and at what length each.
constexpr std::size_t kForeignNamesShown = 3;
constexpr std::size_t kShownNameLength = 48;

ExportMatch match_exports(const pe::ExportTable& table, std::span<const DefExport> expected) {
  ExportMatch match;
  std::size_t listed = 0;
  for (const DefExport& def : expected) {
    const pe::ExportedName* found = table.find(def.name);
    match.ordinals.push_back(found ? std::optional(found->ordinal) : std::nullopt);
    listed += found != nullptr;
  }
  // The table's names are unique, so those the .def does not list are the rest.
  match.foreign = table.names.size() - listed;
  for (const pe::ExportedName& exported : table.names) {
    if (match.foreign_shown.size() == kForeignNamesShown) break;
    const bool listed_name = std::any_of(expected.begin(), expected.end(), [&](const DefExport& d) {
      return d.name == exported.name;
    });
    if (listed_name) continue;
    match.foreign_shown.emplace_back(exported.name.substr(0, kShownNameLength));
    if (exported.name.size() > kShownNameLength) match.foreign_shown.back() += "...";
  }
  return match;
}

}  // namespace

ModuleFile read_module(const std::string& folder, const std::string& name,
                       std::span<const DefExport> expected) {
  ModuleFile module;
  module.name = name;
  std::string error;
  const std::optional<FileHead> start = read_file_head(path_in(folder, name), kModuleBytes, error);
  if (!start) {
    module.fault = error;
    module.unreadable = true;
    return module;
  }
  if (start->size > start->length) {
    module.fault = "larger than ";
    module.fault += std::to_string(kModuleBytes >> 20) + " MiB";
    return module;
  }
  const std::string_view bytes = start->bytes();
  std::optional<pe::ModuleHeaders> headers = pe::read_headers(bytes, module.fault);
  if (!headers) return module;
  for (const pe::Section& section : headers->sections) {
    if (section.raw_size != 0 &&
        std::uint64_t{section.raw_offset} + section.raw_size > start->size) {
      module.fault = "the file ends before its sections do; it was cut short";
      return module;
    }
  }
  const std::optional<pe::ExportTable> exports = pe::read_exports(bytes, *headers, module.fault);
  if (!exports) return module;
  module.exports = match_exports(*exports, expected);
  const auto imports = pe::read_imported_dlls(bytes, *headers, module.fault);
  if (!imports) return module;
  for (const std::string_view dll : *imports) {
    if (name_matches(dll, "pbvm*.dll")) module.runtime_imports.emplace_back(dll);
  }
  module.clr_flags = pe::read_clr_flags(bytes, *headers, module.fault);
  if (!module.fault.empty()) return module;
  // Windows loads a module whatever its version resource holds: a damaged one leaves the
  // version untold, and the module valid.
  module.version = pe::read_version_resource(bytes, *headers, module.version_fault);
  module.headers = std::move(headers);
  return module;
}

}  // namespace tarn::cli
