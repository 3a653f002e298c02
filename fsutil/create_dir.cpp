#include "fsutil/create_dir.h"

#include <string>

#include "fsutil/create_dir_impl.h"

namespace tarn::fsutil {

std::int32_t create_directory_path(FileSystem& fs, const char* path) {
  return create_levels(fs, path == nullptr ? std::string() : std::string(path), 0);
}

}  // namespace tarn::fsutil
