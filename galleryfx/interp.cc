// Trilinear interpolation over a byte colour table. Built with contraction
// off: each product and sum must round to single precision on its own, as
// on the phone, or results one off at cell borders appear.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "galleryfx.h"

#ifdef __clang__
#pragma clang fp contract(off)
#endif

namespace {

// Truncation toward zero; out of range saturates and NaN gives 0, as the
// ARM conversion instruction does (a plain cast would be undefined).
int32_t TruncToInt32(float r) {
  if (std::isnan(r)) return 0;
  if (r >= 2147483648.0f) return INT32_MAX;
  if (r <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(r);
}

}  // namespace

extern "C" JNIEXPORT int32_t interp(const uint8_t* table, int32_t index, const int32_t* corners, float f0, float f2,
                                    float f1) {
  float c[8];
  for (int k = 0; k < 8; ++k) {
    c[k] = static_cast<float>(table[static_cast<std::ptrdiff_t>(index) + corners[k]]);
  }

  const float g0 = 1.0f - f0;
  const float a01 = c[0] * g0 + c[1] * f0;
  const float a23 = c[2] * g0 + c[3] * f0;
  const float a45 = c[4] * g0 + c[5] * f0;
  const float a67 = c[6] * g0 + c[7] * f0;

  const float g1 = 1.0f - f1;
  const float b0 = a01 * g1 + a23 * f1;
  const float b1 = a45 * g1 + a67 * f1;

  const float r = b0 * (1.0f - f2) + b1 * f2;
  return TruncToInt32(r);
}
