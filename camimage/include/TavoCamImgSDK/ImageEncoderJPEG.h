// JPEG encoding through TurboJPEG: grey bitmaps give one-component JPEGs,
// RGBA bitmaps three components without chroma subsampling (alpha dropped).
// One object serves one call at a time.
//
// Statuses: 0 done; 6 compression failed (also: no TurboJPEG handle, quality
// outside 0-100, a JPEG too large for the length it is handed out with); 7
// null bitmap, a bitmap of unknown format or without pixel storage, or (file
// form) null path; 8 the file cannot be created or written (FileWriter). The
// bitmap's storage is trusted to hold width x height x bytes per pixel bytes.
#pragma once

#include <turbojpeg.h>

#include "IImageEncoder.h"

namespace TavoCamImgSDK {

class TAVO_API ImageEncoderJPEG : public IImageEncoder {
 public:
  ImageEncoderJPEG();
  ~ImageEncoderJPEG() override;

  int Encode(const Bitmap* bitmap, const char* path, int quality) override;  // a JPEG file
  // On success out receives a fresh block (whatever it held is not freed)
  // and outSize its byte count; the caller releases the block with free or
  // tjFree. On failure both are left alone.
  int Encode(const Bitmap* bitmap, unsigned char*& out, int& outSize, int quality) override;

 private:
  tjhandle hCompressor;
};

}  // namespace TavoCamImgSDK
