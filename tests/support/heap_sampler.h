// How much a piece of work takes from the C runtime's heap at its highest, for the Wine tests and
// benchmarks of the DLLs: they share the system's C runtime, and so its heap, with the program
// that loads them. Wine's figures for the process's committed memory do not follow its heaps, so
// the blocks in use are counted instead.
#pragma once

#include <malloc.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

namespace tarn::support {

// The bytes in use on the C runtime's heap: the sum of its blocks in use.
inline std::size_t heap_in_use() {
  _HEAPINFO entry{};
  std::size_t used = 0;
  while (_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) used += entry._size;
  }
  return used;
}

// Runs `work` with a thread sampling heap_in_use() every `interval` beside it, and returns the
// most the heap held above what it held before `work` began (0 if it never rose).
inline std::size_t peak_heap_growth(const std::function<void()>& work,
                                    std::chrono::milliseconds interval) {
  const std::size_t before = heap_in_use();
  std::atomic<bool> done{false};
  std::atomic<std::size_t> peak{before};
  std::thread sampler([&] {
    while (!done.load()) {
      peak.store(std::max(peak.load(), heap_in_use()));
      Sleep(static_cast<DWORD>(interval.count()));
    }
  });
  work();
  done.store(true);
  sampler.join();
  return peak.load() > before ? peak.load() - before : 0;
}

}  // namespace tarn::support
