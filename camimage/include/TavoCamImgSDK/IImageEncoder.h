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

  // The bitmap as a file at path, quality 1..100.
  virtual int Encode(const Bitmap* bitmap, const char* path, int quality) = 0;
  // The bitmap into a new memory block in out (released with free), its
  // size in outSize.
  virtual int Encode(const Bitmap* bitmap, unsigned char*& out, int& outSize, int quality) = 0;
};

}  // namespace TavoCamImgSDK
