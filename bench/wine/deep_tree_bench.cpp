// DelDirW of the real tarnw.dll on a tree 1,000 levels deep, against a bare recursive loop of
// FindFirstFileW / DeleteFileW / RemoveDirectoryW on the same tree, in one run: the median time
// of several rounds and their ratio, and the memory each commits at its highest while it runs,
// per level, above what the same work takes on a flat tree of one level.
// Usage: deep_tree_bench PATH_TO_TARNW_DLL [ROUNDS] [LEVELS]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_dll.h"
#include "support/heap_sampler.h"
#include "tarnw.h"

namespace {

decltype(&::CreateDirW) create_dir;
decltype(&::DelDirW) del_dir;

struct Run {
  double seconds;
  std::size_t peak;  // committed bytes at the highest, above the start
};

// Runs `work` with a thread sampling the heap beside it.
Run measure(const std::function<int()>& work) {
  int result = 0;
  double seconds = 0;
  const std::size_t peak = tarn::support::peak_heap_growth(
      [&] {
        const auto start = std::chrono::steady_clock::now();
        result = work();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      },
      std::chrono::milliseconds(10));
  if (result != 0) std::fprintf(stderr, "a removal gave %d\n", result);
  return {seconds, peak};
}

// A tree of `levels` directories named "d", each holding one file, in the long form.
std::wstring make_tree(const std::wstring& top, int levels) {
  std::wstring path = top;
  for (int level = 0; level < levels; ++level) path += L"\\d";
  create_dir(path.c_str());
  for (std::wstring level = path; level.size() > top.size(); level.resize(level.size() - 2)) {
    const HANDLE file = CreateFileW((level + L"\\f.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
  }
  return path;
}

// The bare removal: files first, then each subdirectory, then the directory, by path.
int bare_remove(const std::wstring& directory) {
  WIN32_FIND_DATAW data;
  const HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return -1;
  std::vector<std::wstring> subdirectories;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      subdirectories.push_back(name);
    } else if (!DeleteFileW((directory + L"\\" + name).c_str())) {
      FindClose(search);
      return -2;
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);
  for (const std::wstring& name : subdirectories) {
    if (const int result = bare_remove(directory + L"\\" + name); result != 0) return result;
  }
  return RemoveDirectoryW(directory.c_str()) ? 0 : -4;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  HMODULE library = tarn::bench::load_dll(argc, argv, "[ROUNDS] [LEVELS]");
  if (library == nullptr) return 2;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const int levels = argc > 3 ? std::atoi(argv[3]) : 1000;
  create_dir = tarn::bench::bind<decltype(create_dir)>(library, "CreateDirW");
  del_dir = tarn::bench::bind<decltype(del_dir)>(library, "DelDirW");
  if (create_dir == nullptr || del_dir == nullptr) {
    std::fprintf(stderr, "not a tarnw.dll\n");
    return 2;
  }

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring base = L"\\\\?\\" + std::wstring(temp) + L"tarn-deep-bench-" +
                            std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(base.c_str(), nullptr);

  std::vector<double> ours_time, bare_time, ratios;
  std::vector<double> ours_per_level, bare_per_level;
  for (int round = 0; round < rounds; ++round) {
    // A flat tree first: what one level costs, whatever the depth.
    make_tree(base + L"\\flat", 1);
    const Run flat = measure([&] { return del_dir((base + L"\\flat").c_str()); });
    make_tree(base + L"\\ours", levels);
    make_tree(base + L"\\bare", levels);
    Run ours{}, bare{};
    // Alternate who goes first, so that neither always meets the warmer cache.
    for (int turn = 0; turn < 2; ++turn) {
      if ((round + turn) % 2 == 0) {
        ours = measure([&] { return del_dir((base + L"\\ours").c_str()); });
      } else {
        bare = measure([&] { return bare_remove(base + L"\\bare"); });
      }
    }
    ours_time.push_back(ours.seconds);
    bare_time.push_back(bare.seconds);
    ratios.push_back(ours.seconds / bare.seconds);
    const auto per_level = [&](const Run& run) {
      return run.peak > flat.peak ? double(run.peak - flat.peak) / levels : 0.0;
    };
    ours_per_level.push_back(per_level(ours));
    bare_per_level.push_back(per_level(bare));
  }
  RemoveDirectoryW(base.c_str());

  std::printf("%d levels, median of %d rounds; ratio = DelDirW / bare recursive loop\n", levels,
              rounds);
  std::printf("%-34s %10s %10s %8s %8s\n", "", "DelDirW", "bare loop", "ratio", "paired");
  std::printf("%-34s %9.2fs %9.2fs %8.3f %8.3f\n", "time", median(ours_time), median(bare_time),
              median(ours_time) / median(bare_time), median(ratios));
  std::printf("%-34s %9.0fB %9.0fB\n", "committed per level above flat", median(ours_per_level),
              median(bare_per_level));
  return 0;
}
