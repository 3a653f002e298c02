// The cipher's SSE2 loop. SSE2 is the baseline of every processor the library runs on, so this
// file needs no flags of its own.
#include <emmintrin.h>

#include <cstdint>

#include "cipher/kernels.h"

namespace tarn::cipher {

// Whole aligned 16-byte blocks are read even where the terminator lies inside one: an aligned
// block never crosses a page, so this cannot fault, but the bytes after the terminator are
// outside the string, which AddressSanitizer would report, and may belong to memory another
// thread is using, which ThreadSanitizer would report. They are only read, never written: the
// block with the terminator is finished byte by byte.
__attribute__((no_sanitize("address", "thread"))) void cryptogram_sse2(unsigned char* text,
                                                                       unsigned char key_byte) {
  for (; reinterpret_cast<std::uintptr_t>(text) % 16 != 0; ++text) {
    if (*text == 0) return;
    if (*text != key_byte) *text ^= key_byte;
  }
  const __m128i key = _mm_set1_epi8(static_cast<char>(key_byte));
  const __m128i zero = _mm_setzero_si128();
  for (;; text += 16) {
    const __m128i block = _mm_load_si128(reinterpret_cast<const __m128i*>(text));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)) != 0) break;
    // XOR with the key byte except where the byte equals it.
    const __m128i mask = _mm_andnot_si128(_mm_cmpeq_epi8(block, key), key);
    _mm_store_si128(reinterpret_cast<__m128i*>(text), _mm_xor_si128(block, mask));
  }
  for (; *text != 0; ++text) {
    if (*text != key_byte) *text ^= key_byte;
  }
}

}  // namespace tarn::cipher
