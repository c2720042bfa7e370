// The NV21 frame kernels, which live in an anonymous namespace of
// YUVutils.cc; nv21_kernels.cc compiles that file in to reach them.
#pragma once

#include <cstdint>

namespace kerneltest {

// w x h RGBA (rows of 4w bytes) to a pw x ph NV21 frame, padded with black.
void Nv21FromRgba(const uint8_t* rgba, int w, int h, uint8_t* dst, int pw, int ph);

// NV21 (v_first) or NV12 frame of even width to RGBA.
void RgbaFromSemiPlanar(const uint8_t* frame, int w, int h, bool v_first, uint8_t* rgba);

}  // namespace kerneltest
