// The help launcher's UTF-16 loader (HtmlHelpW), for chmOpenW: a file of its own, so that
// tarn.dll, which has no UTF-16 export, links none of it.
#include "winutil/help_launcher.h"

namespace tarn::winutil {

HelpEngineLoader& process_wide_help_engine_loader() {
  // Constant-initialised, as the ANSI loader.
  static constinit HelpEngineLoader loader(kWideHelpEntryOrdinal);
  return loader;
}

}  // namespace tarn::winutil
