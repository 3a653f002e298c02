// The checks of the programs, of tarn.dll and tarnw.dll, and of the PowerBuilder runtime: each
// module readable and valid, of the application's bitness, and our DLLs with the exports and
// versions of this release.
#include <algorithm>

#include "cli/doctor_checks.h"
#include "cli/platform.h"
#include "cli/streams.h"
#include "frame/version.h"

namespace tarn::cli {
namespace {

// Programs can be large and only their headers matter; a DLL is read whole for its export
// table and version resource. No PowerBuilder runtime DLL comes near the limit.
constexpr std::size_t kProgramHeaderBytes = 64 * 1024;
constexpr std::size_t kModuleBytes = 256 * 1024 * 1024;

std::string release_folder(int bitness) { return bitness == 32 ? "win32/" : "win64/"; }

Finding unusable(const ModuleFile& module, const std::string& remedy) {
  if (module.unreadable) {
    return {Verdict::fault, module.name, "module",
            module.name + " cannot be read (" + module.fault +
                "): give the accounts that run the application read access to it"};
  }
  return {Verdict::fault, module.name, "module",
          module.name + " is not a valid Windows module (" + module.fault + "): " + remedy};
}

// The modules whose bitness the DLLs must share: the applications, or where the folder has
// none, the PowerBuilder runtime.
std::vector<const ModuleFile*> bitness_references(const FolderModules& folder) {
  std::vector<const ModuleFile*> references;
  for (const ModuleFile& program : folder.programs) {
    if (program.bitness() != 0) references.push_back(&program);
  }
  if (references.empty()) {
    for (const ModuleFile& runtime : folder.runtime) {
      if (runtime.bitness() != 0) return {&runtime};
    }
  }
  return references;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return text;
}

// The export table against the .def: names missing, ordinals moved, names never ours.
void check_exports(const OurDll& dll, const ModuleFile& module, const std::string& remedy,
                   std::vector<Finding>& findings) {
  std::vector<std::string> missing, moved, foreign;
  for (const DefExport& expected : dll.exports) {
    const auto found = std::find_if(
        module.exports.begin(), module.exports.end(),
        [&](const pe::ExportedName& exported) { return exported.name == expected.name; });
    if (found == module.exports.end()) {
      missing.emplace_back(expected.name);
    } else if (found->ordinal != expected.ordinal) {
      moved.push_back(found->name + " as ordinal " + std::to_string(found->ordinal) + " where " +
                      dll.def_name + " gives " + std::to_string(expected.ordinal));
    }
  }
  for (const pe::ExportedName& exported : module.exports) {
    if (std::none_of(dll.exports.begin(), dll.exports.end(),
                     [&](const DefExport& expected) { return expected.name == exported.name; })) {
      foreign.push_back(exported.name);
    }
  }
  const auto add = [&](std::string message) {
    findings.push_back({Verdict::fault, module.name, "exports", std::move(message)});
  };
  if (!missing.empty()) {
    add(dll.name + " lacks " + joined(missing) + ", which " + dll.def_name + " lists: " + remedy);
  }
  if (!moved.empty()) add(dll.name + " exports " + joined(moved) + ": " + remedy);
  if (!foreign.empty()) {
    add(dll.name + " exports " + joined(foreign) + ", which " + dll.def_name +
        " does not list; it is not this library's " + dll.name + ": " + remedy);
  }
}

}  // namespace

ModuleFile read_module(const std::string& folder, const std::string& name, bool headers_only) {
  ModuleFile module{name, std::nullopt, "", false, std::nullopt, {}};
  std::string error;
  const std::optional<FileStart> start = read_file_start(
      path_in(folder, name), headers_only ? kProgramHeaderBytes : kModuleBytes, error);
  if (!start) {
    module.fault = error;
    module.unreadable = true;
    return module;
  }
  if (!headers_only && start->size > start->bytes.size()) {
    module.fault = "larger than " + std::to_string(kModuleBytes >> 20) + " MiB";
    return module;
  }
  const std::string_view bytes = start->bytes.view();
  std::optional<pe::ModuleHeaders> headers = pe::read_headers(bytes, module.fault);
  if (!headers) return module;
  for (const pe::Section& section : headers->sections) {
    if (section.raw_size != 0 &&
        std::uint64_t{section.raw_offset} + section.raw_size > start->size) {
      module.fault = "the file ends before its sections do; it was cut short";
      return module;
    }
  }
  if (!headers_only) {
    std::optional<std::vector<pe::ExportedName>> exports =
        pe::read_exports(bytes, *headers, module.fault);
    if (!exports) return module;
    module.exports = std::move(*exports);
    module.version = pe::read_version_resource(bytes, *headers, module.fault);
    if (!module.fault.empty()) return module;
  }
  module.headers = std::move(headers);
  return module;
}

std::string bitness_text(const ModuleFile& module) {
  const int bits = module.bitness();
  return bits != 0 ? std::to_string(bits) + "-bit"
                   : "built for " + pe::machine_name(module.headers->machine);
}

void check_programs(const FolderModules& folder, std::vector<Finding>& findings) {
  for (const ModuleFile& tool : folder.tools) {
    findings.push_back(tool.headers ? Finding{Verdict::ok, tool.name, "program",
                                              tool.name + ": the tarn tool, " + bitness_text(tool)}
                                    : unusable(tool, "copy it again from the release archive"));
  }
  for (const ModuleFile& program : folder.programs) {
    if (!program.headers) {
      findings.push_back(unusable(program, "build or copy the application again"));
    } else if (program.bitness() == 0) {
      findings.push_back({Verdict::fault, program.name, "bitness",
                          program.name + " is " + bitness_text(program) +
                              ", and tarn.dll exists for x86 (win32/) and x64 (win64/) only: "
                              "ship the application's x86 or x64 build"});
    } else {
      findings.push_back({Verdict::ok, program.name, "program",
                          program.name + ": " + bitness_text(program) + " program"});
    }
  }
  const std::vector<const ModuleFile*> references = bitness_references(folder);
  const auto other = std::find_if(references.begin(), references.end(), [&](const ModuleFile* m) {
    return m->bitness() != references.front()->bitness();
  });
  if (!folder.programs.empty() && other != references.end()) {
    findings.push_back({Verdict::fault, "", "bitness",
                        references.front()->name + " is " + bitness_text(*references.front()) +
                            " and " + (*other)->name + " is " + bitness_text(**other) +
                            ": one folder serves one bitness; give each application its own "
                            "folder with its own tarn.dll"});
  }
  if (folder.programs.empty()) {
    findings.push_back({Verdict::note, "", "program",
                        "no application (.exe) in this folder: run tarn doctor on the folder the "
                        "application starts from, to match the DLLs to it"});
  }
}

void check_our_dll(const OurDll& dll, const std::optional<ModuleFile>& module,
                   const FolderModules& folder, const DoctorSettings& settings,
                   std::vector<Finding>& findings) {
  const std::vector<const ModuleFile*> references = bitness_references(folder);
  const int bitness = references.empty() ? 0 : references.front()->bitness();
  const std::string ship = bitness != 0
                               ? release_folder(bitness) + dll.name
                               : dll.name + " of the application's bitness (win32/ or win64/)";
  const std::string beside =
      folder.programs.empty() ? "the application" : folder.programs.front().name;
  const std::string remedy = "ship " + ship + " of release " TARN_VERSION_TEXT;

  // The copies the system would find by searching, first one first.
  std::optional<SearchFolder> found_elsewhere;
  const std::vector<SearchFolder> search_folders =
      settings.search_folders ? settings.search_folders(bitness) : std::vector<SearchFolder>{};
  for (const SearchFolder& search : search_folders) {
    const std::string path = path_in(search.path, dll.name);
    if (path_kind(path) == PathKind::kRegularFile) {
      found_elsewhere = SearchFolder{path, search.before_current_directory};
      break;
    }
  }

  if (!module) {
    if (found_elsewhere) {
      findings.push_back({dll.required ? Verdict::fault : Verdict::note, dll.name, "present",
                          dll.name + " is missing here, and " + found_elsewhere->path +
                              " would be loaded instead: ship " + ship + " beside " + beside});
    } else if (dll.required) {
      findings.push_back({Verdict::fault, dll.name, "present",
                          dll.name + " is missing: ship " + ship + " beside " + beside});
    } else {
      findings.push_back({Verdict::note, dll.name, "present",
                          dll.name +
                              " is not here: only an application that declares its "
                              "functions needs it (ship " +
                              ship + " for one)"});
    }
    return;
  }
  if (!module->headers) {
    findings.push_back(unusable(*module, remedy));
    return;
  }
  const std::size_t before = findings.size();
  // A program under the DLL's name: its exports and version say nothing more.
  if (!module->headers->is_dll) {
    findings.push_back(
        {Verdict::fault, dll.name, "module", dll.name + " is a program, not a DLL: " + remedy});
    return;
  }
  if (module->bitness() == 0) {
    findings.push_back({Verdict::fault, dll.name, "bitness",
                        dll.name + " is " + bitness_text(*module) +
                            ", and applications load it only for x86 or x64: " + remedy});
  } else {
    for (const ModuleFile* reference : references) {
      if (reference->bitness() == module->bitness()) continue;
      findings.push_back({Verdict::fault, dll.name, "bitness",
                          reference->name + " is " + bitness_text(*reference) + " and " + dll.name +
                              " is " + bitness_text(*module) + ": ship " +
                              release_folder(reference->bitness()) + dll.name});
    }
  }
  check_exports(dll, *module, remedy, findings);
  if (!module->version) {
    findings.push_back({Verdict::fault, dll.name, "version",
                        dll.name +
                            " has no version resource, which every build of this library "
                            "carries: " +
                            remedy});
  }
  if (findings.size() == before) {
    findings.push_back({Verdict::ok, dll.name, "module",
                        dll.name + ": " + bitness_text(*module) + ", version " +
                            module->version->file_version.text() + ", the " +
                            std::to_string(dll.exports.size()) + " exports of " + dll.def_name});
  }
  if (found_elsewhere) {
    findings.push_back(
        {Verdict::note, dll.name, "search",
         found_elsewhere->before_current_directory
             ? found_elsewhere->path + " is loaded before this folder's " + dll.name +
                   " by an application whose EXE is in another folder: remove it, or start "
                   "the application from an EXE in this folder"
             : "another " + dll.name + ", " + found_elsewhere->path +
                   ", is on the PATH; this folder's comes first for an application whose EXE "
                   "is here"});
  }
}

void check_release(const FolderModules& folder, std::vector<Finding>& findings) {
  const auto version =
      [](const std::optional<ModuleFile>& module) -> std::optional<pe::FileVersion> {
    if (!module || !module->version) return std::nullopt;
    return module->version->file_version;
  };
  const std::optional<pe::FileVersion> tarn = version(folder.tarn), tarnw = version(folder.tarnw);
  const pe::FileVersion our_tarn{
      {TARN_VERSION_MAJOR, TARN_VERSION_MINOR, TARN_VERSION_PATCH, TARN_VERSION_BUILD}};
  const pe::FileVersion our_tarnw{
      {TARNW_VERSION_MAJOR, TARNW_VERSION_MINOR, TARNW_VERSION_PATCH, TARNW_VERSION_BUILD}};
  const std::string ours = "this tool's release (" TARN_VERSION_TEXT ")";
  if (tarn && tarnw) {
    const bool tarn_ours = *tarn == our_tarn, tarnw_ours = *tarnw == our_tarnw;
    if (tarn_ours && !tarnw_ours) {
      findings.push_back({Verdict::fault, "tarnw.dll", "release",
                          "tarnw.dll is " + tarnw->text() + ", and tarn.dll " + tarn->text() +
                              " ships with tarnw.dll " + our_tarnw.text() +
                              ": ship both from one release archive"});
    } else if (!tarn_ours && tarnw_ours) {
      findings.push_back({Verdict::fault, "tarn.dll", "release",
                          "tarn.dll is " + tarn->text() + ", and tarnw.dll " + tarnw->text() +
                              " ships with tarn.dll " + our_tarn.text() +
                              ": ship both from one release archive"});
    } else if (!tarn_ours) {
      findings.push_back({Verdict::note, "", "release",
                          "tarn.dll " + tarn->text() + " and tarnw.dll " + tarnw->text() +
                              " are not of " + ours +
                              ": check the folder with the tarn.exe of their release"});
    }
  } else if (tarn && *tarn != our_tarn) {
    findings.push_back({Verdict::note, "tarn.dll", "release",
                        "tarn.dll " + tarn->text() + " is not of " + ours +
                            ": check the folder with the tarn.exe of its release"});
  }
}

void check_runtime(const FolderModules& folder, std::vector<Finding>& findings) {
  if (folder.runtime.empty()) {
    findings.push_back({Verdict::note, "", "runtime",
                        "no PowerBuilder runtime (pbvm*.dll) in this folder: the application "
                        "must find it on the PATH"});
  }
  for (const ModuleFile& runtime : folder.runtime) {
    if (!runtime.headers) {
      findings.push_back(unusable(runtime, "install the PowerBuilder runtime again"));
      continue;
    }
    bool matched = true;
    for (const ModuleFile& program : folder.programs) {
      if (program.bitness() == 0 || program.bitness() == runtime.bitness()) continue;
      matched = false;
      findings.push_back({Verdict::fault, runtime.name, "bitness",
                          program.name + " is " + bitness_text(program) + " and " + runtime.name +
                              " is " + bitness_text(runtime) + ": ship the " +
                              bitness_text(program) + " PowerBuilder runtime"});
    }
    if (matched) {
      findings.push_back(
          {Verdict::ok, runtime.name, "runtime",
           runtime.name + ": PowerBuilder runtime, " + bitness_text(runtime) + ", version " +
               (runtime.version ? runtime.version->file_version.text() : "not stated")});
    }
  }
}

}  // namespace tarn::cli
