// What a picture encoder offers: a bitmap into a file or into a memory block.
#pragma once

#include "Bitmap.h"
#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

class TAVO_API IImageEncoder {
 public:
  IImageEncoder() = default;
  virtual ~IImageEncoder();
  IImageEncoder(const IImageEncoder&) = delete;
  IImageEncoder& operator=(const IImageEncoder&) = delete;

  virtual int Encode(const Bitmap* bitmap, const char* path, int quality) = 0;
  virtual int Encode(const Bitmap* bitmap, unsigned char*& out, int& outSize, int quality) = 0;
};

}  // namespace TavoCamImgSDK
