// The parts of `tarn doctor`: what is read from each file of the folder, and the checks of the
// modules and of the credential file over it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/doctor/def_exports.h"
#include "cli/doctor/doctor.h"
#include "cli/platform/platform.h"
#include "pe/module.h"

namespace tarn::cli {

// A module's export table against a .def, kept as counts and a few names: the table's names
// are views into the file, which is not kept once it is read.
struct ExportMatch {
  std::vector<std::optional<std::uint32_t>> ordinals;  // per .def export: the ordinal it has
  std::size_t foreign = 0;                             // names the .def does not list
  std::vector<std::string> foreign_shown;              // the first few of those, shortened
};

// A Windows module of the folder as far as the doctor reads it.
struct ModuleFile {
  std::string name;                          // as it is on disk
  std::optional<pe::ModuleHeaders> headers;  // nothing: not a valid module, `fault` says why
  std::string fault;
  bool unreadable = false;  // the file could not be read at all; `fault` is the system's reason
  std::optional<pe::VersionResource> version;
  std::string version_fault;  // why no version can be told from a damaged version resource
  ExportMatch exports;        // against the .def read_module was given
  std::vector<std::string> runtime_imports;  // the PowerBuilder runtime DLLs it imports
  std::optional<std::uint32_t> clr_flags;    // a .NET module's runtime header flags

  int bitness() const { return headers ? pe::bitness(*headers) : 0; }
  // Whether it is a PowerBuilder application: a program that loads the runtime's VM.
  bool is_powerbuilder_program() const { return !runtime_imports.empty(); }
};

// Reads `name` in `folder`: its headers, imports, .NET header and version resource, and its
// export table against `expected` (the .def of one of our DLLs; empty for any other module).
ModuleFile read_module(const std::string& folder, const std::string& name,
                       std::span<const DefExport> expected = {});

// "32-bit", "64-bit" or "built for ARM64"-style text for a valid module's machine.
std::string bitness_text(const ModuleFile& module);

// One of our two DLLs as the doctor expects it.
struct OurDll {
  std::string name;      // "tarn.dll"
  std::string def_name;  // "tarn.def"
  std::span<const DefExport> exports;
  pe::FileVersion release_version;  // the version this tool's release gives it
  bool required;                    // tarn.dll must be there; tarnw.dll only if it is used
};

// What the folder holds, as the checks see it.
struct FolderModules {
  std::vector<ModuleFile> programs;     // every .exe but the tool's own
  std::vector<ModuleFile> tools;        // tarn.exe, which is not matched to the DLLs
  std::vector<ModuleFile> runtime;      // the PowerBuilder runtime found
  std::vector<ModuleFile> tarn, tarnw;  // our DLLs: one each, or copies whose names differ in case
};

void check_programs(const FolderModules& folder, std::vector<Finding>& findings);
void check_our_dll(const OurDll& dll, const std::vector<ModuleFile>& copies,
                   const FolderModules& folder, const DoctorSettings& settings,
                   std::vector<Finding>& findings);
void check_release(const FolderModules& folder, std::vector<Finding>& findings);
void check_runtime(const FolderModules& folder, std::vector<Finding>& findings);
Finding check_credential_file(const std::string& folder, const std::optional<std::string>& name,
                              credentials::DataProtection* protection);

}  // namespace tarn::cli
