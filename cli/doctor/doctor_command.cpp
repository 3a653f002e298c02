// tarn doctor [FOLDER] [--json]: the deployment check from the command line.
#include <algorithm>
#include <cstdio>

#include "cli/commands.h"
#include "cli/doctor/doctor.h"
#include "cli/platform/platform.h"
#include "cli/streams.h"

namespace tarn::cli {

int doctor(const std::string& folder, bool json) {
  if (folder.empty()) {
    return report(kExitRefused,
                  "the folder's name is empty: give a folder, or none for the "
                  "current one");
  }
  switch (path_kind(folder)) {
    case PathKind::kMissing:
      return report(kExitRefused, printable(folder) + " does not exist");
    case PathKind::kRegularFile:
      return report(kExitRefused, printable(folder) + " is a file; give the folder that holds it");
    case PathKind::kOther:
      break;
  }
  DoctorSettings settings;
  settings.search_folders = [&](int bitness) { return dll_search_folders(folder, bitness); };
  settings.protection = system_data_protection();
  std::string error;
  const std::optional<std::vector<Finding>> findings = examine_folder(folder, settings, error);
  if (!findings) return report(kExitRefused, "cannot list " + printable(folder) + ": " + error);

  // JSON is UTF-8, as the tool's texts are; the lines are for the console and batch files.
  const std::string output =
      json ? findings_json(folder, *findings) : shown_text(findings_text(folder, *findings));
  if (!write_bytes(stdout, output) || std::fflush(stdout) != 0) {
    return report(kExitNoReport, "cannot write to standard output");
  }
  const bool faulty = std::any_of(findings->begin(), findings->end(),
                                  [](const Finding& f) { return f.verdict == Verdict::fault; });
  return faulty ? kExitFailure : kExitSuccess;
}

}  // namespace tarn::cli
