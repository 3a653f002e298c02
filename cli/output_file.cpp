#include "cli/output_file.h"

#include <cerrno>
#include <cstring>

#include "cli/platform/platform.h"

namespace tarn::cli {
namespace {

// A name beside `target` for its temporary file, different for every process and attempt. It
// is the target's name with a suffix, so the path is never taken apart: finding the last
// separator would need the code page's double-byte rules, and a suffix cannot leave the folder.
std::string temporary_name(const std::string& target, int attempt) {
  return target + ".tarn-" + std::to_string(process_id()) + "-" + std::to_string(attempt);
}

class SystemPublishing final : public PublishingPort {
 public:
  PathKind path_kind(const std::string& path) override { return cli::path_kind(path); }
  FileOutcome write_new_file(const std::string& path, std::string_view content, FileAccess access,
                             const std::string* like, std::string& error) override {
    return cli::write_new_file(path, content, access, like, error);
  }
  FileOutcome move_file(const std::string& from, const std::string& to, bool replace,
                        std::string& error) override {
    return cli::move_file(from, to, replace, error);
  }
  void remove_file_quietly(const std::string& path) override { cli::remove_file_quietly(path); }
};

}  // namespace

PublishingPort& system_publishing() {
  static SystemPublishing port;
  return port;
}

PublishResult publish_file(PublishingPort& port, const std::string& target,
                           std::string_view content, bool replace, FileAccess access) {
  // A file being replaced lends the new one its owner and permissions; a new file gets those
  // of a new file in its folder.
  const bool replacing = replace && port.path_kind(target) == PathKind::kRegularFile;
  // Beside the target, so the rename stays within one file system and cannot turn into a copy.
  std::string temporary;
  std::string error;
  FileOutcome written = FileOutcome::kExists;
  for (int attempt = 0; attempt < 100 && written == FileOutcome::kExists; ++attempt) {
    temporary = temporary_name(target, attempt);
    written = port.write_new_file(temporary, content, access, replacing ? &target : nullptr, error);
  }
  if (written == FileOutcome::kExists) error = "no free name for a temporary file";
  if (written != FileOutcome::kDone) return {PublishResult::kFailed, error};

  switch (port.move_file(temporary, target, replace, error)) {
    case FileOutcome::kDone:
      return {PublishResult::kWritten, {}};
    case FileOutcome::kExists:
      port.remove_file_quietly(temporary);
      return {PublishResult::kTargetExists, {}};
    case FileOutcome::kFailed:
      break;
  }
  port.remove_file_quietly(temporary);
  return {PublishResult::kFailed, error};
}

std::unique_ptr<StreamedOutput> StreamedOutput::open(const std::string& target, FileAccess access,
                                                     std::string& error) {
  if (target.empty() || target == "-") {
    use_binary_mode(stdout);
    return std::unique_ptr<StreamedOutput>(
        new StreamedOutput(stdout, false, "standard output", {}));
  }
  if (path_kind(target) == PathKind::kOther) {
    std::FILE* stream = open_file(target, "wb");
    if (stream == nullptr) error = std::strerror(errno);
    return stream ? std::unique_ptr<StreamedOutput>(new StreamedOutput(stream, true, target, {}))
                  : nullptr;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = temporary_name(target, attempt);
    if (path_kind(temporary) != PathKind::kMissing) continue;
    if (std::FILE* stream = create_new_stream(temporary, access, error)) {
      return std::unique_ptr<StreamedOutput>(
          new StreamedOutput(stream, true, target, std::move(temporary)));
    }
    if (path_kind(temporary) == PathKind::kMissing) return nullptr;
  }
  error = "no free name for a temporary file";
  return nullptr;
}

StreamedOutput::~StreamedOutput() {
  if (owned_ && stream_ != nullptr) std::fclose(stream_);
  if (!temporary_.empty()) remove_file_quietly(temporary_);
}

bool StreamedOutput::write(std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size();
}

bool StreamedOutput::commit(std::string& error) {
  const bool synced = temporary_.empty() ? std::fflush(stream_) == 0 : sync_stream(stream_);
  const bool closed = !owned_ || std::fclose(stream_) == 0;
  if (owned_) stream_ = nullptr;
  if (!synced || !closed) {
    error = "cannot write " + target_;
    return false;
  }
  if (temporary_.empty()) return true;
  if (move_file(temporary_, target_, true, error) != FileOutcome::kDone) {
    error = "cannot write " + target_ + ": " + error;
    return false;
  }
  temporary_.clear();
  return true;
}

}  // namespace tarn::cli
