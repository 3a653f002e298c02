// Whole-file and whole-stream reading and checked writing of bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/secret.h"

namespace tarn::cli {

// The bytes of the file at `path`, or nothing with `error` set. They may be a credential file's,
// so they pass through no stream buffer and are wiped when freed.
std::optional<common::SecretString> read_file(const std::string& path, std::string& error);

// The first `limit` bytes of the file at `path` (all of a shorter file) and the file's whole
// size, or nothing with `error` set.
struct FileStart {
  common::SecretString bytes;
  std::uint64_t size = 0;
};
std::optional<FileStart> read_file_start(const std::string& path, std::size_t limit,
                                         std::string& error);

// Up to `limit` bytes of `stream`, to its end or the limit: a password, so they are wiped when
// freed. The stream should be unbuffered, or its buffer keeps a copy.
common::SecretString read_stream(std::FILE* stream, std::size_t limit);

// Writes all of `bytes` to `stream`; false when the stream refuses them.
bool write_bytes(std::FILE* stream, std::string_view bytes);

}  // namespace tarn::cli
