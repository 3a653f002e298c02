// The per-path loops behind cryptogram(): each transforms from `text` up to its terminating zero
// byte with `key_byte`, and is only called for a text that is not empty.
//
// The files under arch/ are compiled with their own instruction set flags and include nothing
// but this header and the intrinsics, so that no inline function compiled for a wider
// instruction set can be picked by the linker for code that runs on any processor.
#pragma once

namespace tarn::cipher {

void cryptogram_scalar(unsigned char* text, unsigned char key_byte);
void cryptogram_sse2(unsigned char* text, unsigned char key_byte);
void cryptogram_avx2(unsigned char* text, unsigned char key_byte);
#if defined(TARN_AVX512)
void cryptogram_avx512(unsigned char* text, unsigned char key_byte);
#endif

}  // namespace tarn::cipher
