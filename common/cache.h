// The sizes of the processor's data caches, and the size from which a run of stores that will
// not be read back soon is better sent past the caches (non-temporal stores).
#pragma once

#include <atomic>
#include <cstddef>

namespace tarn::common {

// Bytes of one cache of each level as CPUID describes it (one instance: the third level of
// one core complex where several share a chip); 0 where the processor reports no such cache.
struct CacheSizes {
  std::size_t level1_data = 0;
  std::size_t level2 = 0;
  std::size_t level3 = 0;
};

// What this processor reports: CPUID leaf 4, or on AMD leaf 0x8000001D and, where that is
// missing (as under some hypervisors), the older leaves 0x80000005 and 0x80000006. Asks the
// processor on every call.
CacheSizes cache_sizes();

// The sizes the older AMD leaves give, from ECX of 0x80000005 and ECX and EDX of 0x80000006.
// A cache whose associativity field says it is absent, or described only by 0x8000001D, is
// reported as 0.
CacheSizes legacy_cache_sizes(unsigned level1_ecx, unsigned level2_ecx, unsigned level3_edx);

// The non-temporal threshold for these caches, sized the way the C library sizes it for
// memcpy: a quarter of the last-level cache. Below it, the stores of a copy that size leave
// most of what the cache held in place, and a caller that reads the result soon finds it
// there; above it, the result goes out to memory anyway, and stores that first read each
// line they fill cost a third of the bandwidth on top. A processor that reports no third level
// gets the threshold of a common 32 MiB one: every processor whose paths stream has one, so
// such a report hides it, and its second level would put the threshold far too low.
std::size_t non_temporal_threshold(const CacheSizes& caches);

namespace detail {
// 0 until the first call below has computed the threshold. Relaxed order suffices: every
// thread that races to fill it computes the same value.
extern std::atomic<std::size_t> cached_threshold;
std::size_t compute_threshold();
}  // namespace detail

// Puts the threshold at `bytes` for the rest of the process, or with 0 back at this
// processor's own: for tests that need the decision where their inputs are.
void override_non_temporal_threshold(std::size_t bytes);

// The threshold for this processor, computed once: after the first call, one relaxed load.
inline std::size_t non_temporal_threshold() {
  const std::size_t threshold = detail::cached_threshold.load(std::memory_order_relaxed);
  return threshold != 0 ? threshold : detail::compute_threshold();
}

}  // namespace tarn::common
