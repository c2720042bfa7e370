// What a picture decoder offers: header reading, full decoding into a new
// bitmap and reduced (DCT-scaled) decoding.
#pragma once

#include "Bitmap.h"
#include "TavoCamImgExport.h"
#include "TavoCamImgTypes.h"

namespace TavoCamImgSDK {

class TAVO_API IImageDecoder {
 public:
  // Picture size from a file's header.
  struct ImageHead {
    int nWidth;  // in pixels
    int nHeight;  // in pixels
  };

  // Reduction of DecodeFromFile_Mem; sides round up (TurboJPEG's TJSCALED).
  // Any other value decodes at full size.
  enum eScale : int {
    Scale_1_1 = 0,
    Scale_1_2 = 1,
    Scale_1_4 = 2,
    Scale_1_8 = 3,
  };

  IImageDecoder() = default;
  virtual ~IImageDecoder();
  IImageDecoder(const IImageDecoder&) = delete;
  IImageDecoder& operator=(const IImageDecoder&) = delete;

  virtual int DecodeHead(const char* path, ImageHead& head) = 0;  // size only
  virtual int Decode(const char* path, Bitmap** out) = 0;  // into a new bitmap
  // Reduced by scale, into *out or a new bitmap.
  virtual int DecodeFromFile_Mem(const char* path, eScale scale, Bitmap** out) = 0;
  virtual int SetOutputFormat(eTavoCamImgClrFmt format) = 0;  // of Decode
};

}  // namespace TavoCamImgSDK
