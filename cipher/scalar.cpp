// The cipher's reference loop, one byte at a time; every other path must agree with it.
#include "cipher/kernels.h"

namespace tarn::cipher {

void cryptogram_scalar(unsigned char* text, unsigned char key_byte) {
  for (; *text != 0; ++text) {
    if (*text != key_byte) *text ^= key_byte;
  }
}

}  // namespace tarn::cipher
