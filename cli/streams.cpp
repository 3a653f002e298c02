#include "cli/streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "cli/platform/platform.h"

namespace tarn::cli {
namespace {

using OpenFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens `path` for reading without the C library's buffer, so that no copy of a secret is left
// in a buffer this code cannot wipe; null with `error` set when it does not open.
OpenFile open_unbuffered(const std::string& path, std::string& error) {
  OpenFile file(open_file(path, "rb"), &std::fclose);
  if (!file) {
    error = std::strerror(errno);
  } else {
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
  }
  return file;
}

}  // namespace

std::optional<common::SecretString> read_file(const std::string& path, std::string& error) {
  const OpenFile file = open_unbuffered(path, error);
  if (!file) return std::nullopt;
  common::SecretString bytes;
  char chunk[64 * 1024];
  const common::WipeOnExit wipe_chunk(chunk, sizeof chunk);
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, got);
  if (std::ferror(file.get())) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  return bytes;
}

std::optional<FileStart> read_file_start(const std::string& path, std::size_t limit,
                                         std::string& error) {
  const OpenFile file = open_unbuffered(path, error);
  if (!file) return std::nullopt;
  const std::optional<std::uint64_t> size = stream_file_size(file.get());
  if (!size) {
    error = "not a regular file";
    return std::nullopt;
  }
  FileStart start{read_stream(file.get(), limit), *size};
  if (std::ferror(file.get())) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  return start;
}

std::optional<FileHead> read_file_head(const std::string& path, std::size_t limit,
                                       std::string& error) {
  const OpenFile file(open_file(path, "rb"), &std::fclose);
  if (!file) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  return read_head_of(file.get(), limit, error);
}

std::optional<FileHead> read_head_of(std::FILE* file, std::size_t limit, std::string& error) {
  const std::optional<std::uint64_t> size = stream_file_size(file);
  if (!size) {
    error = "not a regular file";
    return std::nullopt;
  }
  FileHead head;
  head.size = *size;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(*size, limit));
  head.data.reset(new char[want]);
  // A file that shrank since its size was taken ends where its bytes do.
  head.length = std::fread(head.data.get(), 1, want, file);
  if (std::ferror(file)) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  return head;
}

common::SecretString read_stream(std::FILE* stream, std::size_t limit) {
  common::SecretString bytes;
  char chunk[64 * 1024];
  const common::WipeOnExit wipe_chunk(chunk, sizeof chunk);
  while (bytes.size() < limit) {
    const std::size_t want = std::min(sizeof chunk, limit - bytes.size());
    const std::size_t got = std::fread(chunk, 1, want, stream);
    bytes.append(chunk, got);
    if (got < want) break;
  }
  return bytes;
}

bool write_bytes(std::FILE* stream, std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

}  // namespace tarn::cli
