#include "common/cache.h"

#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tarn::common {
namespace {

constexpr std::size_t kCommonLastLevel = std::size_t{32} << 20;

// CPUID 0x80000001 ECX: the topology extensions, leaf 0x8000001D among them.
constexpr unsigned kTopologyExtensions = 1u << 22;

#if defined(__i386__) || defined(__x86_64__)
// Leaf 4 (Intel) and leaf 0x8000001D (AMD) describe one cache per subleaf in the same layout,
// until a subleaf of type 0. Returns false when the leaf described none.
bool read_deterministic_leaf(unsigned leaf, CacheSizes& sizes) {
  bool any = false;
  for (unsigned subleaf = 0; subleaf < 16; ++subleaf) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(leaf, subleaf, eax, ebx, ecx, edx);
    const unsigned type = eax & 0x1F;  // 1 data, 2 instructions, 3 unified
    if (type == 0) break;
    if (type == 2) continue;
    const std::size_t ways = ((ebx >> 22) & 0x3FF) + 1;
    const std::size_t partitions = ((ebx >> 12) & 0x3FF) + 1;
    const std::size_t line = (ebx & 0xFFF) + 1;
    const std::size_t sets = std::size_t{ecx} + 1;
    const std::size_t bytes = ways * partitions * line * sets;
    switch ((eax >> 5) & 0x7) {
      case 1:
        sizes.level1_data = bytes;
        break;
      case 2:
        sizes.level2 = bytes;
        break;
      case 3:
        sizes.level3 = bytes;
        break;
      default:
        break;
    }
    any = true;
  }
  return any;
}

CacheSizes detect() {
  CacheSizes sizes;
  if (__get_cpuid_max(0, nullptr) >= 4 && read_deterministic_leaf(4, sizes)) return sizes;
  const unsigned extended = __get_cpuid_max(0x80000000, nullptr);
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // AMD: leaf 0x8000001D where the topology extensions are reported.
  if (extended >= 0x8000001D && __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 &&
      (ecx & kTopologyExtensions) != 0 && read_deterministic_leaf(0x8000001D, sizes)) {
    return sizes;
  }
  unsigned level1 = 0, level2 = 0, level3 = 0;
  if (extended >= 0x80000005 && __get_cpuid(0x80000005, &eax, &ebx, &ecx, &edx) != 0) level1 = ecx;
  if (extended >= 0x80000006 && __get_cpuid(0x80000006, &eax, &ebx, &ecx, &edx) != 0) {
    level2 = ecx;
    level3 = edx;
  }
  return legacy_cache_sizes(level1, level2, level3);
}
#else
CacheSizes detect() { return {}; }
#endif

}  // namespace

CacheSizes legacy_cache_sizes(unsigned level1_ecx, unsigned level2_ecx, unsigned level3_edx) {
  // Associativity 0 says the cache is not there; 9 says that only leaf 0x8000001D describes
  // it, so the other fields describe nothing. A hypervisor that hides that leaf was seen to
  // put 508 MiB in the size field beside a 9: a chip's worth, where the codec's large copies
  // behaved as with a last level of some tens of MiB.
  const auto described = [](unsigned associativity) {
    return associativity != 0 && associativity != 9;
  };
  CacheSizes sizes;
  sizes.level1_data = std::size_t{level1_ecx >> 24} << 10;  // KiB in ECX[31:24]
  if (described((level2_ecx >> 12) & 0xF)) {
    sizes.level2 = std::size_t{level2_ecx >> 16} << 10;  // KiB in ECX[31:16]
  }
  if (described((level3_edx >> 12) & 0xF)) {
    sizes.level3 = std::size_t{level3_edx >> 18} << 19;  // units of 512 KiB in EDX[31:18]
  }
  return sizes;
}

CacheSizes cache_sizes() { return detect(); }

std::size_t non_temporal_threshold(const CacheSizes& caches) {
  return (caches.level3 != 0 ? caches.level3 : kCommonLastLevel) / 4;
}

namespace detail {

constinit std::atomic<std::size_t> cached_threshold{0};

std::size_t compute_threshold() {
  const std::size_t threshold = non_temporal_threshold(cache_sizes());
  cached_threshold.store(threshold, std::memory_order_relaxed);
  return threshold;
}

}  // namespace detail

void override_non_temporal_threshold(std::size_t bytes) {
  detail::cached_threshold.store(bytes, std::memory_order_relaxed);
}

}  // namespace tarn::common
