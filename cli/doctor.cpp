// tarn doctor: which files of the folder are looked at, in which order the checks run.
#include "cli/doctor.h"

#include <algorithm>
#include <cctype>

#include "cli/doctor_checks.h"
#include "cli/platform.h"
#include "credentials/reader.h"
#include "frame/version.h"

namespace tarn::cli {
namespace {

bool same_name(std::string_view a, std::string_view b) { return name_matches(a, b); }

std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

// The runtime's virtual machine and the DLLs an application built with it loads beside it:
// the shared services, the DataWindow engine, the run-time classes, and the two libraries of
// its Java-style runtime support. A small list on purpose: enough to see which runtime, of
// which bitness and version, the folder carries.
const std::vector<std::string> kPowerBuilderRuntimePatterns = {
    "pbvm*.dll", "pbshr*.dll", "pbdwe*.dll", "pbrtc*.dll", "libjcc.dll", "libjutils.dll"};

bool name_matches(std::string_view name, std::string_view pattern) {
  const auto fold = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  // Greedy, going back only to the last "*" seen: exact for patterns whose only wildcard is "*".
  std::size_t n = 0, p = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && fold(pattern[p]) == fold(name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<std::vector<Finding>> examine_folder(const std::string& folder,
                                                   const DoctorSettings& settings,
                                                   std::string& error) {
  std::optional<std::vector<std::string>> names = regular_files_in(folder, error);
  if (!names) return std::nullopt;
  // The same order on every system and file system, whatever the case of the names.
  std::sort(names->begin(), names->end(), [](const std::string& a, const std::string& b) {
    const std::string la = lowered(a), lb = lowered(b);
    return la != lb ? la < lb : a < b;
  });

  FolderModules modules;
  std::optional<std::string> credential_file;
  for (const std::string& name : *names) {
    if (same_name(name, "tarn.exe")) {
      modules.tools.push_back(read_module(folder, name, true));
    } else if (name_matches(name, "*.exe")) {
      modules.programs.push_back(read_module(folder, name, true));
    } else if (same_name(name, "tarn.dll")) {
      if (!modules.tarn) modules.tarn = read_module(folder, name, false);
    } else if (same_name(name, "tarnw.dll")) {
      if (!modules.tarnw) modules.tarnw = read_module(folder, name, false);
    } else if (same_name(name, credentials::kCredentialFileName)) {
      if (!credential_file) credential_file = name;
    } else if (std::any_of(
                   kPowerBuilderRuntimePatterns.begin(), kPowerBuilderRuntimePatterns.end(),
                   [&](const std::string& pattern) { return name_matches(name, pattern); })) {
      modules.runtime.push_back(read_module(folder, name, false));
    }
  }

  const OurDll tarn{
      "tarn.dll",
      "tarn.def",
      kTarnDefExports,
      {{TARN_VERSION_MAJOR, TARN_VERSION_MINOR, TARN_VERSION_PATCH, TARN_VERSION_BUILD}},
      true};
  const OurDll tarnw{
      "tarnw.dll",
      "tarnw.def",
      kTarnwDefExports,
      {{TARNW_VERSION_MAJOR, TARNW_VERSION_MINOR, TARNW_VERSION_PATCH, TARNW_VERSION_BUILD}},
      false};
  std::vector<Finding> findings;
  check_programs(modules, findings);
  check_our_dll(tarn, modules.tarn, modules, settings, findings);
  check_our_dll(tarnw, modules.tarnw, modules, settings, findings);
  check_release(modules, findings);
  check_runtime(modules, findings);
  findings.push_back(check_credential_file(folder, credential_file, settings.protection));
  return findings;
}

}  // namespace tarn::cli
