// Arbitrary strings through the frame file-name size guess.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "YUVutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);  // stops at the first NUL
  int out[4] = {-1, -1, -1, -1};
  const bool ok =
      TavoCamImgSDK::YUVutils::GusseYUV420spSizeByFileName(name.c_str(), &out[0], &out[1], &out[2], &out[3]);
  if (ok && (out[0] <= 0 || out[1] <= 0 || out[2] != out[0] || out[3] != out[0])) std::abort();
  if (!ok && (out[0] != -1 || out[1] != -1 || out[2] != -1 || out[3] != -1)) std::abort();
  return 0;
}
