// The checks that stand between an entry the walk listed and a deletion or a creation, by name.
// Each is load-bearing: the native test build can switch any one off by name, and a test then
// runs the walk's tables and requires a case to fail, so a check that no case needs shows. The
// DLLs are built without the switch: there every check is a constant true.
#pragma once

namespace tarn::fsutil {

enum class Check {
  kFilePath,           // the path behind a file's handle is the level's and the listed name
  kDirectoryPath,      // the same for a level before anything in it goes, and a linked folder
  kTopPath,            // the same for the top, under the caller's name or the one listed
  kFileIdentity,       // a file's identity is the one its listing gave
  kDirectoryIdentity,  // the same for a subdirectory
  kTopIdentity,        // the top's identity is its entry's in the parent's listing
  kHandleKind,         // a handle that holds a directory is never deleted as a listed file
  kDirectoryKind,      // a subdirectory is entered only when listing and handle say plain
  kNameProof,          // without identities, the levels' names are opened again before acting
  kLevelProof,         // CreateDir proves the held level's name before making beneath it
  kLevelPath,          // a level CreateDir made or found is the one of that name
  kCount
};

#ifdef TARN_SWITCHABLE_CHECKS
bool enforced(Check check);
// The test build's switch: every check on again but those in `off`, a set of bits by Check.
void switch_off_only(unsigned off);
constexpr unsigned bit(Check check) { return 1u << static_cast<unsigned>(check); }
const char* name_of(Check check);
#else
constexpr bool enforced(Check) { return true; }
#endif

}  // namespace tarn::fsutil
