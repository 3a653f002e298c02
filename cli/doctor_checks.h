// The parts of `tarn doctor`: what is read from each file of the folder, and the checks of the
// modules and of the credential file over it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/def_exports.h"
#include "cli/doctor.h"
#include "pe/module.h"

namespace tarn::cli {

// A Windows module of the folder as far as the doctor reads it.
struct ModuleFile {
  std::string name;                          // as the folder lists it
  std::optional<pe::ModuleHeaders> headers;  // nothing: not a valid module, `fault` says why
  std::string fault;
  bool unreadable = false;  // the file could not be read at all; `fault` is the system's reason
  std::optional<pe::VersionResource> version;
  std::vector<pe::ExportedName> exports;

  int bitness() const { return headers ? pe::bitness(*headers) : 0; }
};

// Reads `name` in `folder`. With `headers_only` (programs, which can be large) only the start
// of the file is read and only its headers and length are checked.
ModuleFile read_module(const std::string& folder, const std::string& name, bool headers_only);

// "32-bit", "64-bit" or "an ARM64 module"-style text for a module's machine.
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
  std::vector<ModuleFile> programs;       // the applications (every .exe but the tool's own)
  std::vector<ModuleFile> tools;          // tarn.exe, which is not matched to the DLLs
  std::vector<ModuleFile> runtime;        // the PowerBuilder runtime found
  std::optional<ModuleFile> tarn, tarnw;  // our DLLs, when present
};

void check_programs(const FolderModules& folder, std::vector<Finding>& findings);
void check_our_dll(const OurDll& dll, const std::optional<ModuleFile>& module,
                   const FolderModules& folder, const DoctorSettings& settings,
                   std::vector<Finding>& findings);
void check_release(const FolderModules& folder, std::vector<Finding>& findings);
void check_runtime(const FolderModules& folder, std::vector<Finding>& findings);
Finding check_credential_file(const std::string& folder, const std::optional<std::string>& name,
                              credentials::DataProtection* protection);

}  // namespace tarn::cli
