// DelFile and DelDir of tarn.dll on real directories, races included
// (pattern_deletion_cases.h), and files with other names (shared_attributes_cases.h).
#include "wine/pattern_deletion_cases.h"
#include "wine/shared_attributes_cases.h"

namespace tarn::wine {
namespace {

class AnsiPatternDeletion : public PatternDeletion {
 protected:
  std::int32_t delete_files(const std::string& pattern) override {
    return dll().DelFile(pattern.c_str());
  }
};

PATTERN_DELETION_TESTS(AnsiPatternDeletion)

class AnsiSharedAttributes : public SharedAttributes {
 protected:
  std::int32_t delete_files(const std::string& pattern) override {
    return dll().DelFile(pattern.c_str());
  }
  std::int32_t delete_tree(const std::string& path) override { return dll().DelDir(path.c_str()); }
};

SHARED_ATTRIBUTES_TESTS(AnsiSharedAttributes)

}  // namespace
}  // namespace tarn::wine
