// DelFileW and DelDirW of tarnw.dll on real directories, races included
// (pattern_deletion_cases.h), and files with other names (shared_attributes_cases.h).
#include <string>

#include "wine/pattern_deletion_cases.h"
#include "wine/shared_attributes_cases.h"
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

class WideSharedAttributes : public SharedAttributes {
 protected:
  std::int32_t delete_files(const std::string& pattern) override {
    return wide_dll().DelFileW(std::wstring(pattern.begin(), pattern.end()).c_str());
  }
  std::int32_t delete_tree(const std::string& path) override {
    return wide_dll().DelDirW(std::wstring(path.begin(), path.end()).c_str());
  }
};

SHARED_ATTRIBUTES_TESTS(WideSharedAttributes)

}  // namespace
}  // namespace tarn::wine
