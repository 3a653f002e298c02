// Binds the exports of the tarnw.dll under test by name, as a PowerBuilder host does. The test
// programs load one library each; the exports it does not have stay null.
#pragma once

#include "tarnw.h"

namespace tarn::wine {

struct WideExports {
  decltype(&::CreateDirW) CreateDirW;
  decltype(&::DelDirW) DelDirW;
  decltype(&::DelFileW) DelFileW;
  decltype(&::GetDirFilesW) GetDirFilesW;
  decltype(&::chmOpenW) chmOpenW;
  decltype(&::CountDirFilesW) CountDirFilesW;
  decltype(&::GetLastFailureW) GetLastFailureW;
};

const WideExports& wide_dll();

}  // namespace tarn::wine
