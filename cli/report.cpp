// The tool's one way of telling the user why a command did not do what was asked.
#include <cstdio>

#include "cli/commands.h"
#include "cli/platform/platform.h"

namespace tarn::cli {

int report(int exit_code, const std::string& message) {
  std::fprintf(stderr, "tarn: %s\n", shown_text(message).c_str());
  return exit_code;
}

}  // namespace tarn::cli
