#include "common/cpu.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace tarn::common {
namespace {

// Set in the cached word once detection has run, so that a processor without any of the
// features still caches its answer.
constexpr unsigned kDetected = 1u << 31;

// The XCR0 bits that say the OS saves the SSE (bit 1) and AVX (bit 2) register state, and the
// opmask (bit 5) and the upper halves of ZMM0-15 and all of ZMM16-31 (bits 6 and 7).
constexpr unsigned kXmmYmmState = 0x6;
constexpr unsigned kZmmState = 0xE6;

unsigned detect() {
  unsigned features = kDetected;
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return features;
  if (edx & bit_SSE2) features |= static_cast<unsigned>(Feature::sse2);
  if (ecx & bit_SSSE3) features |= static_cast<unsigned>(Feature::ssse3);
  const bool avx = (ecx & bit_AVX) != 0 && (ecx & bit_OSXSAVE) != 0;
  if (avx) {
    unsigned xcr0_low = 0, xcr0_high = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    const bool os_saves_ymm = (xcr0_low & kXmmYmmState) == kXmmYmmState;
    if (os_saves_ymm && __get_cpuid_max(0, nullptr) >= 7) {
      __cpuid_count(7, 0, eax, ebx, ecx, edx);
      if (ebx & bit_AVX2) features |= static_cast<unsigned>(Feature::avx2);
#if defined(TARN_AVX512)
      constexpr unsigned kAvx512Ebx = bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
      const bool os_saves_zmm = (xcr0_low & kZmmState) == kZmmState;
      unsigned ext_a = 0, ext_b = 0, ext_c = 0, ext_d = 0;
      const bool prefetchw =
          __get_cpuid(0x80000001, &ext_a, &ext_b, &ext_c, &ext_d) != 0 && (ext_c & bit_PRFCHW) != 0;
      if (os_saves_zmm && (ebx & kAvx512Ebx) == kAvx512Ebx && (ecx & bit_AVX512VBMI) != 0 &&
          prefetchw) {
        features |= static_cast<unsigned>(Feature::avx512);
      }
#endif
    }
  }
#endif
  return features;
}

// Relaxed order is enough: every thread that races to fill it computes the same value.
std::atomic<unsigned> cached_features{0};

}  // namespace

bool has(Feature feature) {
  unsigned features = cached_features.load(std::memory_order_relaxed);
  if (features == 0) {
    features = detect();
    cached_features.store(features, std::memory_order_relaxed);
  }
  return (features & static_cast<unsigned>(feature)) != 0;
}

}  // namespace tarn::common
