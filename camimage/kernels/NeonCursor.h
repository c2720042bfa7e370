// A pointer that NEON loads step through: 16 bytes at a time along a row, or
// a row at a time down a strip. Internal to the row kernels' NEON paths.
#pragma once

#include "kernels/KernelClones.h"

#if TAVO_HAVE_NEON
#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

namespace TavoCamImgSDK {
namespace kernels {

// One per load, each stepped on its own: without the empty asm the compiler
// folds neighbouring pointers (mid - 1, mid, mid + 1) into one base and spends
// an add on every address, as 32-bit NEON loads and stores have no offset
// form. A64 loads do (ldur q0, [x1, #-1]; ldr q0, [x1, x2]): there the
// folding is what saves the adds, and the asm is left out.
// Step is 16 for a walk along a row, the row stride for one down a column.
template <typename T, bool kDown = false>
struct Cursor {
  T* p;
  size_t step = 16;
  inline __attribute__((always_inline)) uint8x16_t Next() {
    const uint8x16_t v = vld1q_u8(p);
    Step();
    return v;
  }
  inline __attribute__((always_inline)) void Put(uint8x16_t v) {
    vst1q_u8(p, v);
    Step();
  }
  inline __attribute__((always_inline)) void Step() {
    p += kDown ? step : 16;
#if !defined(__aarch64__)
    __asm__("" : "+r"(p));
#endif
  }
};

}  // namespace kernels
}  // namespace TavoCamImgSDK
#endif
