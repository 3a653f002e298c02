// DelFileW of tarnw.dll on real directories, races included (pattern_deletion_cases.h).
#include <string>

#include "wine/pattern_deletion_cases.h"
#include "wine/tarnw_dll.h"

namespace tarn::wine {
namespace {

class WidePatternDeletion : public PatternDeletion {
 protected:
  std::int32_t delete_files(const std::string& pattern) override {
    const std::wstring wide(pattern.begin(), pattern.end());  // the cases use ASCII names
    return wide_dll().DelFileW(wide.c_str());
  }
};

PATTERN_DELETION_TESTS(WidePatternDeletion)

}  // namespace
}  // namespace tarn::wine
