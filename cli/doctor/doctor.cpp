// tarn doctor: which files of the folder are looked at, in which order the checks run.
#include "cli/doctor/doctor.h"

#include <algorithm>
#include <cctype>

#include "cli/doctor/doctor_checks.h"
#include "cli/platform/platform.h"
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

// Names that differ only in case name one file on Windows, which keeps only one of them; a
// folder copied from a system that keeps both ships whichever Windows happens to keep.
// `names` are sorted so that such names are neighbours.
void check_case_twins(const std::vector<std::string>& names, std::vector<Finding>& findings) {
  for (std::size_t first = 0; first < names.size();) {
    std::size_t end = first + 1;
    while (end < names.size() && lowered(names[end]) == lowered(names[first])) {
      ++end;
    }
    if (end - first > 1) {
      std::string listed;
      for (std::size_t i = first; i < end; ++i) {
        listed += (i == first ? "" : i + 1 == end ? " and " : ", ") + names[i];
      }
      findings.push_back({Verdict::fault, names[first], "name",
                          listed + " differ only in case: Windows keeps one of them; remove " +
                              (end - first == 2 ? "the other" : "the others")});
    }
    first = end;
  }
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
  FolderModules modules;
  std::optional<std::string> credential_file;
  for (const std::string& name : *names) {
    if (same_name(name, "tarn.exe")) {
      modules.tools.push_back(read_module(folder, name));
    } else if (name_matches(name, "*.exe")) {
      modules.programs.push_back(read_module(folder, name));
    } else if (same_name(name, tarn.name)) {
      modules.tarn.push_back(read_module(folder, name, tarn.exports));
    } else if (same_name(name, tarnw.name)) {
      modules.tarnw.push_back(read_module(folder, name, tarnw.exports));
    } else if (same_name(name, credentials::kCredentialFileName)) {
      if (!credential_file) credential_file = name;
    } else if (std::any_of(
                   kPowerBuilderRuntimePatterns.begin(), kPowerBuilderRuntimePatterns.end(),
                   [&](const std::string& pattern) { return name_matches(name, pattern); })) {
      modules.runtime.push_back(read_module(folder, name));
    }
  }

  std::vector<Finding> findings;
  check_case_twins(*names, findings);
  check_programs(modules, findings);
  check_our_dll(tarn, modules.tarn, modules, settings, findings);
  check_our_dll(tarnw, modules.tarnw, modules, settings, findings);
  check_release(modules, findings);
  check_runtime(modules, findings);
  findings.push_back(check_credential_file(folder, credential_file, settings.protection));
  return findings;
}

}  // namespace tarn::cli
