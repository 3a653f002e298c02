// A volume that answers as a share does, for the race tests to run on once more: share_volume
// (a Linux program, see share_volume.c) serves a folder through a user-mode file system that
// resolves every name by its path in that folder when asked. CTest mounts it before the run and
// names its folder in TARN_SHARE_VOLUME; the run's scratch directories then go inside the mount,
// and link_helper is pointed at the served folder, where another user of a share would make
// the swaps. Where the volume could not be mounted, the run is skipped, saying why.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace tarn::wine {

// The Unix folder of the share volume of this run, or empty when the run has none.
inline std::string share_volume() {
  const char* volume = std::getenv("TARN_SHARE_VOLUME");
  return volume == nullptr ? std::string() : std::string(volume);
}

// The Windows path of a Unix path, through Wine's drive Z:.
inline std::string windows_path_of_unix(std::string path) {
  for (char& c : path) c = c == '/' ? '\\' : c;
  return "Z:" + path;
}

// Where the client sees the volume, as a Windows path ending in a backslash.
inline std::string share_mount() { return windows_path_of_unix(share_volume() + "/mnt") + "\\"; }

// `path` (a Unix path) as the server sees it: a path inside the mount names the same entry of
// the served folder; any other path is left as it is.
inline std::string server_side(const std::string& path) {
  const std::string volume = share_volume();
  if (volume.empty()) return path;
  const std::string mount = volume + "/mnt";
  if (path.compare(0, mount.size(), mount) != 0 ||
      (path.size() > mount.size() && path[mount.size()] != '/')) {
    return path;
  }
  return volume + "/served" + path.substr(mount.size());
}

// Skips the whole run where the volume could not be mounted, and fails it where the mount is
// missing for no reason given.
class ShareVolumeEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    const std::string volume = share_volume();
    if (volume.empty()) return;
    std::ifstream unavailable(windows_path_of_unix(volume + "/unavailable"));
    if (unavailable) {
      std::stringstream why;
      why << unavailable.rdbuf();
      GTEST_SKIP() << "no share-like volume here: " << why.str();
    }
    if (GetFileAttributesA(windows_path_of_unix(volume + "/mounted").c_str()) ==
        INVALID_FILE_ATTRIBUTES) {
      FAIL() << "the share-like volume at " << volume << " is not mounted";
    }
  }
};

}  // namespace tarn::wine
