// Publishing a file whole: through a recording port, what the new file is created like and in
// which order; through the system, that a replaced file's owner and permissions carry over.
#include "cli/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace tarn::cli {
namespace {

// Files as names and contents; records every call, and what each new file was created like.
class RecordingPublishing final : public PublishingPort {
 public:
  PathKind path_kind(const std::string& path) override {
    return files.contains(path) ? PathKind::kRegularFile : PathKind::kMissing;
  }
  FileOutcome write_new_file(const std::string& path, std::string_view content, FileAccess,
                             const std::string* like, std::string& error) override {
    calls.push_back("write " + path + (like ? " like " + *like : ""));
    if (files.contains(path)) return FileOutcome::kExists;
    if (like != nullptr && refuse_permissions) {
      error = "permissions refused";
      return FileOutcome::kFailed;
    }
    files[path] = std::string(content);
    return FileOutcome::kDone;
  }
  FileOutcome move_file(const std::string& from, const std::string& to, bool replace,
                        std::string&) override {
    calls.push_back("move " + from + " " + to);
    if (!replace && files.contains(to)) return FileOutcome::kExists;
    files[to] = files[from];
    files.erase(from);
    return FileOutcome::kDone;
  }
  void remove_file_quietly(const std::string& path) override {
    calls.push_back("remove " + path);
    files.erase(path);
  }

  std::map<std::string, std::string> files;
  std::vector<std::string> calls;
  bool refuse_permissions = false;
};

TEST(PublishFile, ReplacedFileLendsItsPermissionsAndANewFileTakesTheFolders) {
  struct Case {
    const char* name;
    bool exists, replace;
    PublishResult::Kind result;
    bool created_like_target;
  };
  for (const Case& c : {Case{"replaced", true, true, PublishResult::kWritten, true},
                        Case{"created with --force", false, true, PublishResult::kWritten, false},
                        Case{"created", false, false, PublishResult::kWritten, false},
                        Case{"left alone", true, false, PublishResult::kTargetExists, false}}) {
    SCOPED_TRACE(c.name);
    RecordingPublishing port;
    if (c.exists) port.files["qzon.id"] = "old";
    const PublishResult result =
        publish_file(port, "qzon.id", "new", c.replace, FileAccess::kOwnerOnly);
    EXPECT_EQ(result.kind, c.result);
    ASSERT_FALSE(port.calls.empty());
    EXPECT_EQ(port.calls.front().ends_with(" like qzon.id"), c.created_like_target)
        << port.calls.front();
    EXPECT_EQ(port.files["qzon.id"], c.result == PublishResult::kWritten ? "new" : "old");
    EXPECT_EQ(port.files.size(), 1u);
  }
}

TEST(PublishFile, PermissionsThatCannotBeCarriedOverLeaveTheOldFile) {
  RecordingPublishing port;
  port.files["qzon.id"] = "old";
  port.refuse_permissions = true;
  const PublishResult result = publish_file(port, "qzon.id", "new", true, FileAccess::kOwnerOnly);
  EXPECT_EQ(result.kind, PublishResult::kFailed);
  EXPECT_EQ(result.error, "permissions refused");
  EXPECT_EQ(port.calls.size(), 1u) << "nothing may be renamed over the old file";
  EXPECT_EQ(port.files, (std::map<std::string, std::string>{{"qzon.id", "old"}}));
}

class SystemPublishing : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() /
                 ("tarn-publish-" + std::to_string(getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory_);
    target_ = (directory_ / "qzon.id").string();
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  static struct stat status(const std::string& path) {
    struct stat result {};
    EXPECT_EQ(stat(path.c_str(), &result), 0);
    return result;
  }
  std::string contents() const {
    std::ifstream in(target_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::filesystem::path directory_;
  std::string target_;
};

TEST_F(SystemPublishing, ReplacementKeepsTheModeOwnerAndGroup) {
  for (const mode_t mode : {0600, 0640, 0604, 0400}) {
    SCOPED_TRACE(mode);
    std::ofstream(target_) << "old";
    ASSERT_EQ(chmod(target_.c_str(), mode), 0);
    const struct stat before = status(target_);
    ASSERT_EQ(publish_file(target_, "new", true, FileAccess::kOwnerOnly).kind,
              PublishResult::kWritten);
    const struct stat after = status(target_);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a rename, not rewritten";
    EXPECT_EQ(after.st_mode & 0777, mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(contents(), "new");
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(directory_), {}), 1);
    std::filesystem::remove(target_);
  }
}

TEST_F(SystemPublishing, NewCredentialFileIsItsOwnersAlone) {
  const mode_t saved = umask(0);
  const PublishResult result = publish_file(target_, "new", true, FileAccess::kOwnerOnly);
  umask(saved);
  ASSERT_EQ(result.kind, PublishResult::kWritten);
  EXPECT_EQ(status(target_).st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace tarn::cli
