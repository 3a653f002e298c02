// The help launcher's UTF-16 entry (HtmlHelpW), for chmOpenW: a file of its own, so that
// tarn.dll, which has no UTF-16 export, links none of it.
#include "winutil/help_launcher.h"

namespace tarn::winutil {

std::uintptr_t HelpEngineLoader::call(HelpPort& port, std::uintptr_t owner, const char16_t* file,
                                      std::uint32_t command, std::uintptr_t data) {
  const std::uintptr_t found = entry(port);
  return found == 0 ? 0 : port.call_entry(EntryAddress{found}, owner, file, command, data);
}

HelpEngineLoader& process_wide_help_engine_loader() {
  // Constant-initialised, as the ANSI loader.
  static constinit HelpEngineLoader loader(kWideHelpEntryOrdinal);
  return loader;
}

std::int32_t open_help(HelpPort& port, HelpEngineLoader& loader, std::uintptr_t owner,
                       const char16_t* help_file, std::int32_t action, std::uintptr_t data) {
  if (action == 1) loader.call(port, owner, help_file, kDisplayTopic, data);
  return 1;
}

}  // namespace tarn::winutil
