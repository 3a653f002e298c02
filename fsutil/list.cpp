#include "fsutil/list.h"

#include <cstring>
#include <string>

#include "fsutil/list_impl.h"

namespace tarn::fsutil {

std::int32_t list_files(FileSystem& fs, const char* pattern, char** path_buffers,
                        std::int32_t copy_paths) {
  return list_into(
      fs, pattern, [&](std::int32_t) { return copy_paths != 0; },
      [&](std::int32_t index, const std::string& path) {
        std::memcpy(path_buffers[index], path.c_str(), path.size() + 1);
      });
}

}  // namespace tarn::fsutil
