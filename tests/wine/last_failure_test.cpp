// GetLastFailureW of tarnw.dll on real files: the description of a failed call names the path
// and the system error that stopped it, is written within the caller's bound and never cuts a
// character in two, is empty after a success, and belongs to the thread that made the call.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "wine/tarn_dll.h"
#include "wine/tarnw_dll.h"

namespace tarn::wine {
namespace {

// The thread's description, read as a caller does: the length first, then the text.
std::wstring last_failure() {
  const WideExports& w = wide_dll();
  const int32_t length = w.GetLastFailureW(nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  EXPECT_EQ(w.GetLastFailureW(text.data(), length + 1), length);
  return text;
}

std::wstring full_path(const std::wstring& path) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, buffer, nullptr);
  return {buffer, length};
}

std::string narrow(const std::wstring& text) {
  std::string bytes(text.size() * 4, '\0');
  bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr));
  return bytes;
}

// A tree with one file held open by this process without delete sharing, which DelDirW cannot
// remove. The file's name holds a surrogate pair, so the description does too.
class HeldFile : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(wide_dll().GetLastFailureW, nullptr) << "tarnw.dll lacks GetLastFailureW";
    ASSERT_TRUE(CreateDirectoryW(tree.c_str(), nullptr));
    held_ = CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(held_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override { release(); }
  void release() {
    if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
    held_ = INVALID_HANDLE_VALUE;
  }

  ScratchDirectory scratch_;
  const std::wstring tree = full_path(L"tree");
  const std::wstring held = tree + L"\\held-\U0001F600.txt";
  HANDLE held_ = INVALID_HANDLE_VALUE;
};

TEST_F(HeldFile, DelDirNamesTheHeldFileAndTheSharingViolationThenASuccessClearsIt) {
  const WideExports& w = wide_dll();
  ASSERT_EQ(w.DelDirW(tree.c_str()), -2);
  const std::wstring text = last_failure();
  const std::wstring expected = L"DelDirW -2: " + held + L": 32 ";
  ASSERT_GT(text.size(), expected.size()) << narrow(text);
  EXPECT_EQ(CompareStringOrdinal(text.data(), static_cast<int>(expected.size()), expected.data(),
                                 static_cast<int>(expected.size()), TRUE),
            CSTR_EQUAL)
      << narrow(text);
  EXPECT_NE(text.back(), L'\n');

  // Reading changes nothing: neither the record nor the thread's last error.
  SetLastError(1234);
  EXPECT_EQ(last_failure(), text);
  EXPECT_EQ(GetLastError(), 1234u);

  release();
  ASSERT_EQ(w.DelDirW(tree.c_str()), 0);
  wchar_t untouched[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(w.GetLastFailureW(untouched, 4), 0);
  EXPECT_EQ(untouched[0], L'\0');
  EXPECT_EQ(untouched[1], L'x');
}

TEST_F(HeldFile, TextStaysWithinTheBoundAndNeverSplitsAPair) {
  const WideExports& w = wide_dll();
  ASSERT_EQ(w.DelDirW(tree.c_str()), -2);
  const std::wstring text = last_failure();
  const int32_t length = static_cast<int32_t>(text.size());
  const int32_t high = static_cast<int32_t>(text.find(L'\xD83D'));
  ASSERT_GT(high, 0);
  // (chars, units expected before the terminator)
  const std::vector<std::pair<int32_t, int32_t>> cases = {{0, -1},
                                                          {1, 0},
                                                          {12, 11},
                                                          {high + 1, high},
                                                          {high + 2, high},
                                                          {high + 3, high + 2},
                                                          {length, length - 1},
                                                          {length + 1, length}};
  for (const auto& [chars, kept] : cases) {
    SCOPED_TRACE(chars);
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 8, L'#');
    EXPECT_EQ(w.GetLastFailureW(buffer.data(), chars), length);
    if (kept >= 0) {
      EXPECT_EQ(std::wstring(buffer.data(), kept), text.substr(0, kept));
      EXPECT_EQ(buffer[kept], L'\0');
    }
    for (std::size_t i = kept + 1; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], L'#') << i;
  }
  EXPECT_EQ(w.GetLastFailureW(nullptr, 100), length);
}

DWORD WINAPI other_thread(void* parameter) {
  auto& seen = *static_cast<std::vector<std::wstring>*>(parameter);
  seen.push_back(last_failure());  // no call made on this thread yet
  wide_dll().DelFileW(L"no-such-file-*.txt");
  seen.push_back(last_failure());
  return 0;
}

TEST_F(HeldFile, ThreadsKeepTheirOwnRecords) {
  ASSERT_EQ(wide_dll().DelDirW(tree.c_str()), -2);
  const std::wstring mine = last_failure();
  std::vector<std::wstring> seen;
  const HANDLE thread = CreateThread(nullptr, 0, other_thread, &seen, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], L"");
  EXPECT_EQ(seen[1].rfind(L"DelFileW -1: ", 0), 0u) << narrow(seen[1]);
  EXPECT_EQ(last_failure(), mine);
}

TEST(LastFailure, FailuresWithAndWithoutASystemError) {
  const ScratchDirectory scratch;
  const WideExports& w = wide_dll();
  const std::wstring missing = full_path(L"missing");
  struct Case {
    std::function<int32_t()> call;
    int32_t result;
    std::wstring start;  // of the description; the whole of it where `whole`
    bool whole;
  };
  const Case cases[] = {
      {[&] { return w.DelDirW(missing.c_str()); }, -2, L"DelDirW -2: " + missing + L": 2 ", false},
      {[&] { return w.DelFileW((missing + L"\\*.txt").c_str()); }, -1, L"DelFileW -1: " + missing,
       false},
      {[&] { return w.GetDirFilesW(L"nothing-*.txt", nullptr, 0, 0); }, -1, L"GetDirFilesW -1: ",
       false},
      // A root is refused before any system call: the export and its result only.
      {[&] { return w.DelDirW(L"C:\\"); }, -2, L"DelDirW -2", true},
      {[&] { return w.CreateDirW(full_path(L"made").c_str()); }, 0, L"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.start));
    EXPECT_EQ(c.call(), c.result);
    const std::wstring text = last_failure();
    if (c.whole) {
      EXPECT_EQ(text, c.start);
    } else {
      EXPECT_EQ(text.rfind(c.start, 0), 0u) << narrow(text);
    }
  }
}

// A failure on a path of 30,000 characters: the thread's record takes about 60 KB for it.
DWORD WINAPI fail_on_a_long_path(void* parameter) {
  const auto& path = *static_cast<const std::wstring*>(parameter);
  if (wide_dll().DelDirW(path.c_str()) != -2) return 1;
  return last_failure().size() > path.size() ? 0 : 2;
}

// The bytes in use in every heap of the process (the C runtime's included).
std::size_t heap_bytes_in_use() {
  HANDLE heaps[64];
  const DWORD count = std::min<DWORD>(GetProcessHeaps(64, heaps), 64);
  std::size_t in_use = 0;
  for (DWORD n = 0; n < count; ++n) {
    if (!HeapLock(heaps[n])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[n], &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) in_use += entry.cbData;
    }
    HeapUnlock(heaps[n]);
  }
  return in_use;
}

// A host that starts a thread per job: the record of each thread goes when the thread ends, so
// 300 threads that each failed on a long path leave the process no larger (kept, they would hold
// 18 MB).
TEST(LastFailure, ThreadsThatEndLeaveNothingBehind) {
  const ScratchDirectory scratch;
  // The folder is there and the name in it is not, so the failure is noted on the whole path.
  ASSERT_TRUE(CreateDirectoryW(L"folder", nullptr));
  const std::wstring path = L"\\\\?\\" + full_path(L"folder") + L"\\" + std::wstring(30000, L'x');
  const auto run_threads = [&](int count) {
    for (int n = 0; n < count; ++n) {
      const HANDLE thread = CreateThread(nullptr, 0, fail_on_a_long_path,
                                         const_cast<std::wstring*>(&path), 0, nullptr);
      ASSERT_NE(thread, nullptr);
      WaitForSingleObject(thread, INFINITE);
      DWORD code = 99;
      GetExitCodeThread(thread, &code);
      CloseHandle(thread);
      ASSERT_EQ(code, 0u) << "thread " << n;
    }
  };
  ASSERT_EQ(wide_dll().DelDirW(path.c_str()), -2);
  ASSERT_GT(last_failure().size(), path.size()) << narrow(last_failure()).substr(0, 300);
  run_threads(20);  // the heap and the runtime settle first
  const std::size_t before = heap_bytes_in_use();
  run_threads(300);
  const std::size_t after = heap_bytes_in_use();
  EXPECT_LT(after, before + 6 * 1024 * 1024) << before << " -> " << after;
}

}  // namespace
}  // namespace tarn::wine
