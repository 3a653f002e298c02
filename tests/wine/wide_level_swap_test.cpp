// CreateDirW of tarnw.dll racing a swap of the level it holds (level_swap_cases.h).
#include <string>

#include "wine/level_swap_cases.h"
#include "wine/tarnw_dll.h"

namespace tarn::wine {
namespace {

class WideLevelSwap : public LevelSwap {
 protected:
  std::int32_t create_levels(const std::string& path) override {
    return wide_dll().CreateDirW(std::wstring(path.begin(), path.end()).c_str());
  }
};

TEST_F(WideLevelSwap, LevelSwappedForALinkWhileCreateDirWRunsMakesNothingBehindIt) {
  NEED_LINK_HELPER();
  level_swapped_while_the_call_runs();
}

}  // namespace
}  // namespace tarn::wine
