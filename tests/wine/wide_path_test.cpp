// tarnw.dll on real directories, run with the ANSI code page 1252, in which none of the names
// below has a form: a tree of Cyrillic, Chinese and emoji names nested past MAX_PATH is created,
// listed, emptied and removed, a link inside it is removed without being entered, and the
// help engine opens a file whose path holds such characters.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/heap_sampler.h"
#include "wine/tarn_dll.h"
#include "wine/tarnw_dll.h"

namespace tarn::wine {
namespace {

std::wstring from_utf8(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  wide.resize(length);
  return wide;
}

std::string to_utf8(const std::wstring& text) {
  std::string narrow(text.size() * 4, '\0');
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                          static_cast<int>(narrow.size()), nullptr, nullptr);
  narrow.resize(length);
  return narrow;
}

// The folder the CTest fixture laid out (a Unix path) as a Windows path.
std::wstring fixture_folder() {
  const char* unix_path = std::getenv("TARN_WIDE_TREE");
  if (unix_path == nullptr) return {};
  std::wstring path = L"Z:" + from_utf8(unix_path);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// Every test path goes through the long form here, so the checks reach past MAX_PATH too.
std::wstring long_form(const std::wstring& path) { return L"\\\\?\\" + path; }

DWORD attributes(const std::wstring& path) { return GetFileAttributesW(long_form(path).c_str()); }
bool exists(const std::wstring& path) { return attributes(path) != INVALID_FILE_ATTRIBUTES; }

void make_file(const std::wstring& path, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  const HANDLE file = CreateFileW(long_form(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  flags, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << to_utf8(path);
  CloseHandle(file);
}

// The names this code page cannot hold: Cyrillic, Chinese, an emoji (a surrogate pair) and
// U+5C5C, whose two bytes are both a backslash's.
const std::wstring kNames[] = {L"Папка", L"文件夹", L"\U0001F600", L"\x5C5C", L"Ж\U0001F4C1中"};

class UnicodePaths : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root.empty()) << "TARN_WIDE_TREE is not set";
    ASSERT_NE(wide_dll().CreateDirW, nullptr) << "not a tarnw.dll";
  }

  const std::wstring root = fixture_folder();
  const std::wstring top = root + L"\\Дерево";
  // Made by the fixture with a link inside it to `target`, which holds a file that must stay.
  const std::wstring linked = root + L"\\树";
  const std::wstring target = root + L"\\目标";
  const std::wstring sibling = root + L"\\树-sibling";
};

TEST_F(UnicodePaths, TreePastMaxPathIsCreatedListedEmptiedAndRemoved) {
  const WideExports& w = wide_dll();
  ASSERT_EQ(GetACP(), 1252u) << "run with LC_ALL=en_US.UTF-8";
  std::wstring deep = top;
  for (int level = 0; deep.size() <= 320; ++level) {
    deep += L"\\" + kNames[level % 5] + L"-" + std::to_wstring(level);
  }
  const std::wstring middle = deep.substr(0, deep.find(L'\\', top.size() + 40));
  ASSERT_LT(middle.size(), deep.size());

  EXPECT_EQ(w.CreateDirW(deep.c_str()), 0);
  EXPECT_TRUE(attributes(deep) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(w.CreateDirW((deep + L"\\").c_str()), 0) << "an existing directory";
  EXPECT_EQ(w.CreateDirW((sibling + L"\\留").c_str()), 0);
  make_file(sibling + L"\\留\\keep-Ж.txt");

  const std::wstring files[] = {L"файл.txt", L"文件.txt", L"\U0001F600.dat"};
  for (const std::wstring& name : files) make_file(deep + L"\\" + name, FILE_ATTRIBUTE_READONLY);
  make_file(middle + L"\\\x5C5C.txt", FILE_ATTRIBUTE_HIDDEN);

  // Listing, with room for every path and then with too little of either kind.
  std::vector<std::wstring> storage(4, std::wstring(1024, L'#'));
  std::vector<wchar_t*> buffers;
  for (std::wstring& buffer : storage) buffers.push_back(buffer.data());
  const std::wstring pattern = deep + L"\\*";
  ASSERT_EQ(w.GetDirFilesW(pattern.c_str(), buffers.data(), 4, 1024), 3);
  std::set<std::wstring> listed, expected;
  for (int i = 0; i < 3; ++i) listed.insert(buffers[i]);
  for (const std::wstring& name : files) expected.insert(deep + L"\\" + name);
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(storage[3], std::wstring(1024, L'#'));

  std::fill(storage.begin(), storage.end(), std::wstring(1024, L'#'));
  EXPECT_EQ(w.GetDirFilesW(pattern.c_str(), buffers.data(), 1, 1024), 3) << "one buffer";
  EXPECT_EQ(storage[1], std::wstring(1024, L'#'));
  const int short_room = static_cast<int>(deep.size());  // never room for a file's path
  std::fill(storage.begin(), storage.end(), std::wstring(1024, L'#'));
  EXPECT_EQ(w.GetDirFilesW(pattern.c_str(), buffers.data(), 2, short_room), 3);
  EXPECT_EQ(storage[0][0], L'\0');
  EXPECT_EQ(storage[0].substr(1), std::wstring(1023, L'#'));
  EXPECT_EQ(w.GetDirFilesW(pattern.c_str(), nullptr, 0, 0), 3) << "counting only";
  EXPECT_EQ(w.GetDirFilesW((deep + L"\\*.none").c_str(), buffers.data(), 4, 1024), -1);

  // Files by pattern, then the whole tree.
  EXPECT_EQ(w.DelFileW((deep + L"\\*.txt").c_str()), 0);
  EXPECT_EQ(w.GetDirFilesW(pattern.c_str(), nullptr, 0, 0), 1);
  EXPECT_TRUE(exists(deep + L"\\\U0001F600.dat"));
  EXPECT_EQ(w.DelDirW(top.c_str()), 0);
  EXPECT_FALSE(exists(top));
  EXPECT_TRUE(exists(sibling + L"\\留\\keep-Ж.txt"));
  EXPECT_EQ(w.DelDirW(top.c_str()), -2) << "gone already";
}

// What n_tarn's of_dir_files relies on: the count and the longest path's room from
// CountDirFilesW, and GetDirFilesW never writing past the number or the size of the buffers it is
// told, also when the folder gains a file between the two calls.
TEST_F(UnicodePaths, ListingBuffersSizedFromTheCountHoldEveryPathAndNothingPastThem) {
  const WideExports& w = wide_dll();
  const std::wstring folder = root + L"\\列表";
  ASSERT_EQ(w.CreateDirW((folder + L"\\子目录").c_str()), 0);
  ASSERT_EQ(w.CreateDirW((root + L"\\只有目录\\子").c_str()), 0);
  const std::wstring longest_path = folder + L"\\Ж" + std::wstring(40, L'长') + L".txt";
  const std::set<std::wstring> files = {folder + L"\\a", longest_path,
                                        folder + L"\\\U0001F600.dat"};
  for (const std::wstring& path : files) make_file(path);
  const std::wstring pattern = folder + L"\\*";
  const std::int32_t room = static_cast<std::int32_t>(longest_path.size() + 1);

  struct Case {
    std::wstring pattern;
    std::int32_t count, longest;
  };
  const Case counts[] = {
      {pattern, 3, room},
      {folder + L"\\*.none", -1, 0},
      {root + L"\\只有目录\\*", 0, 0},
      {L"", -1, 0},  // n_tarn's probe for the DLL: answered before any look at the disk
  };
  for (const Case& c : counts) {
    std::int32_t longest = -5;
    EXPECT_EQ(w.CountDirFilesW(c.pattern.c_str(), &longest), c.count) << to_utf8(c.pattern);
    EXPECT_EQ(longest, c.longest) << to_utf8(c.pattern);
  }
  EXPECT_EQ(w.CountDirFilesW(pattern.c_str(), nullptr), 3);

  // Buffers with a guard zone after the room they are said to have.
  constexpr int kGuard = 8;
  std::vector<std::wstring> storage;
  std::vector<wchar_t*> buffers;
  const auto fresh_buffers = [&](int count) {
    storage.assign(count, std::wstring(room + kGuard, L'#'));
    buffers.clear();
    for (std::wstring& buffer : storage) buffers.push_back(buffer.data());
  };
  const auto untouched = [&](int n, std::size_t from = 0) {
    return storage[n].find_first_not_of(L'#', from) == std::wstring::npos;
  };

  fresh_buffers(4);
  ASSERT_EQ(w.GetDirFilesW(pattern.c_str(), buffers.data(), 3, room), 3) << "exactly the room";
  std::set<std::wstring> listed;
  for (int n = 0; n < 3; ++n) {
    listed.insert(buffers[n]);
    EXPECT_TRUE(untouched(n, room)) << n;
  }
  EXPECT_EQ(listed, files);
  EXPECT_TRUE(untouched(3));

  fresh_buffers(3);
  EXPECT_EQ(w.GetDirFilesW(pattern.c_str(), buffers.data(), 3, room - 1), 3) << "one short";
  listed.clear();
  for (int n = 0; n < 3; ++n) {
    if (buffers[n][0] != L'\0') {
      listed.insert(buffers[n]);
    } else {
      EXPECT_TRUE(untouched(n, 1)) << "a short buffer is left empty, the rest as it was";
    }
  }
  std::set<std::wstring> shorter = files;
  shorter.erase(longest_path);
  EXPECT_EQ(listed, shorter);

  fresh_buffers(3);
  EXPECT_EQ(w.GetDirFilesW(pattern.c_str(), nullptr, 0, 0), 3) << "no buffers";
  EXPECT_EQ(w.GetDirFilesW(pattern.c_str(), buffers.data(), 0, room), 3) << "zero buffers";
  EXPECT_EQ(w.GetDirFilesW(pattern.c_str(), buffers.data(), 3, 0), 3) << "zero room";
  for (int n = 0; n < 3; ++n) EXPECT_TRUE(untouched(n)) << n;

  // A file arrives after the count: the fill reports it and stays within the three buffers.
  make_file(folder + L"\\b-late");
  fresh_buffers(4);
  EXPECT_EQ(w.GetDirFilesW(pattern.c_str(), buffers.data(), 3, room), 4) << "above the count";
  for (int n = 0; n < 3; ++n) EXPECT_TRUE(untouched(n, room)) << n;
  EXPECT_TRUE(untouched(3));
  EXPECT_EQ(w.DelDirW(folder.c_str()), 0);
}

// The fixture's tree holds 链\ссылка, a Unix symbolic link to `target` that Wine lists as a
// directory reparse point. Windows removes such a link with RemoveDirectoryW; Wine 8 cannot
// remove it at all, so there the walk ends in -4 with the link in place. Either way nothing
// behind it is touched.
TEST_F(UnicodePaths, LinkInsideTheTreeIsNeverEntered) {
  const DWORD link = attributes(linked + L"\\链\\ссылка");
  ASSERT_NE(link, INVALID_FILE_ATTRIBUTES) << "the fixture's tree is missing";
  ASSERT_EQ(link & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
            DWORD{FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT});
  make_file(linked + L"\\链\\\U0001F600.txt", FILE_ATTRIBUTE_READONLY);
  const std::int32_t result = wide_dll().DelDirW(linked.c_str());
  EXPECT_TRUE(result == 0 || result == -4) << result;
  EXPECT_FALSE(exists(linked + L"\\链\\\U0001F600.txt"));
  EXPECT_EQ(exists(linked + L"\\链\\ссылка"), result != 0);
  EXPECT_TRUE(exists(target + L"\\珍贵.txt")) << "the walk went through the link";
}

TEST_F(UnicodePaths, RelativePathsAndRootsKeepTheAnsiRules) {
  const WideExports& w = wide_dll();
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(root.c_str()));
  EXPECT_EQ(w.CreateDirW(L"相对\\Ж"), 0);
  EXPECT_TRUE(exists(root + L"\\相对\\Ж"));
  make_file(root + L"\\相对\\Ж\\f.txt");
  EXPECT_EQ(w.DelDirW(L"相对\\"), 0);
  EXPECT_FALSE(exists(root + L"\\相对"));
  SetCurrentDirectoryW(previous);

  for (const wchar_t* root : {L"C:\\", L"Z:", L"\\\\?\\Z:\\", L"\\", L""}) {
    EXPECT_EQ(w.DelDirW(root), -2) << to_utf8(root);
  }
  EXPECT_EQ(w.DelDirW(nullptr), -2);
  EXPECT_EQ(w.DelFileW(nullptr), -1);
  EXPECT_EQ(w.DelFileW(L""), -1);
  EXPECT_EQ(w.CreateDirW(L""), 0);
  EXPECT_EQ(w.CreateDirW(nullptr), 0);
  EXPECT_EQ(w.CreateDirW(L"Q:\\nowhere"), -1);
}

// A tree deeper than any listing buffer can be kept for: each level held above the one at work
// keeps its handle and its place, not a buffer, so the memory the walk takes grows by little
// more than Wine's own record of each open listing (it was 198 KB a level).
TEST_F(UnicodePaths, DeepTreeIsRemovedOnMemoryOfTheLevelAtWork) {
  constexpr int kLevels = 300;
  const std::wstring deep_top = root + L"\\глубоко";
  std::wstring deepest = deep_top;
  for (int level = 0; level < kLevels; ++level) deepest += L"\\d";
  ASSERT_EQ(wide_dll().CreateDirW(deepest.c_str()), 0);
  make_file(deepest + L"\\leaf.txt");
  std::int32_t result = 1;
  const std::size_t grown = support::peak_heap_growth(
      [&] { result = wide_dll().DelDirW(deep_top.c_str()); }, std::chrono::milliseconds(5));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(exists(deep_top));
  EXPECT_LT(grown / kLevels, 8u * 1024) << grown << " bytes for " << kLevels << " levels";
}

TEST_F(UnicodePaths, ChmOpenWDisplaysAHelpFileWhosePathHasNoAnsiForm) {
  const std::wstring folder = root + L"\\帮助Ж";
  ASSERT_EQ(wide_dll().CreateDirW(folder.c_str()), 0);
  const std::wstring file = folder + L"\\指南\U0001F600.chm";
  ASSERT_TRUE(CopyFileW((L"Z:" + from_utf8(TARN_TEST_HELP_FILE)).c_str(), file.c_str(), FALSE));
  EXPECT_EQ(wide_dll().chmOpenW(nullptr, file.c_str(), 0, 0), 1);
  EXPECT_EQ(GetModuleHandleW(L"hhctrl.ocx"), nullptr) << "loaded for an action other than 1";

  EXPECT_EQ(wide_dll().chmOpenW(nullptr, file.c_str(), 1, 0), 1);
  const std::vector<HWND> viewers = wait_for_help_viewer();
  ASSERT_FALSE(viewers.empty()) << "no help window";
  wchar_t title[128] = {};
  GetWindowTextW(viewers.front(), title, 128);
  EXPECT_EQ(std::wstring(title), L"tarn test help");
  EXPECT_EQ(wide_dll().chmOpenW(nullptr, L"C:\\no\\such\\帮助.chm", 1, 0), 1);
  EXPECT_EQ(wide_dll().chmOpenW(nullptr, nullptr, 1, 0), 1);
}

}  // namespace
}  // namespace tarn::wine
