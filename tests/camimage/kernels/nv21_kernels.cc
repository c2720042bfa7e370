// Built once per kernel variant (see CMakeLists.txt), like the library's copy.
#include "nv21_kernels.h"

#include "core/YUVutils.cc"

namespace kerneltest {

void Nv21FromRgba(const uint8_t* rgba, int w, int h, uint8_t* dst, int pw, int ph) {
  TavoCamImgSDK::ConvertRGBA_to_YVU420SP(rgba, w, h, dst, pw, ph);
}

void RgbaFromSemiPlanar(const uint8_t* frame, int w, int h, bool v_first, uint8_t* rgba) {
  TavoCamImgSDK::SemiPlanarToRGBA(frame, w, h, v_first, rgba);
}

}  // namespace kerneltest
