// The cipher's AVX-512 loop (F and BW), compiled with the AVX-512 flags in 64-bit builds only
// (see sse2.cpp for the SSE2 one). Opmasks let the first and the last block go through
// the same code as the others: no byte-by-byte head or tail.
#include <immintrin.h>

#include <cstdint>

#include "cipher/kernels.h"

namespace tarn::cipher {

// Reads whole aligned 64-byte blocks, before the text's start and past its terminator too: an
// aligned block never crosses a page, so this cannot fault, but those bytes are outside the
// string, which AddressSanitizer and ThreadSanitizer would report (see sse2.cpp). Only the
// bytes of the text are ever written: the store's mask holds no other lane.
__attribute__((no_sanitize("address", "thread"))) void cryptogram_avx512(unsigned char* text,
                                                                         unsigned char key_byte) {
  const __m512i key = _mm512_set1_epi8(static_cast<char>(key_byte));
  const auto start = reinterpret_cast<std::uintptr_t>(text);
  auto* block = reinterpret_cast<unsigned char*>(start & ~std::uintptr_t{63});
  // The lanes of the first block that hold the text.
  std::uint64_t lanes = ~std::uint64_t{0} << (start & 63);
  for (;; block += 64, lanes = ~std::uint64_t{0}) {
    const __m512i bytes = _mm512_load_si512(block);
    const std::uint64_t zeros = _cvtmask64_u64(_mm512_testn_epi8_mask(bytes, bytes)) & lanes;
    // Up to the terminator, if this block holds it: the lanes below its lowest set bit.
    const std::uint64_t mine = zeros != 0 ? lanes & ((zeros & (0 - zeros)) - 1) : lanes;
    const __mmask64 change = _mm512_cmpneq_epi8_mask(bytes, key) & _cvtu64_mask64(mine);
    _mm512_mask_storeu_epi8(block, change, _mm512_xor_si512(bytes, key));
    if (zeros != 0) return;
  }
}

}  // namespace tarn::cipher
