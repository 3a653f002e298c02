// DelFile of tarn.dll on real directories, races included (pattern_deletion_cases.h).
#include "wine/pattern_deletion_cases.h"

namespace tarn::wine {
namespace {

class AnsiPatternDeletion : public PatternDeletion {
 protected:
  std::int32_t delete_files(const std::string& pattern) override {
    return dll().DelFile(pattern.c_str());
  }
};

PATTERN_DELETION_TESTS(AnsiPatternDeletion)

}  // namespace
}  // namespace tarn::wine
