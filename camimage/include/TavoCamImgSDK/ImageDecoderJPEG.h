// JPEG decoding through TurboJPEG. One object serves one call at a time.
//
// Statuses: 0 done; 1 null path / out-pointer, or (DecodeHead) the file cannot
// be read (missing, not a regular file below 2 GiB); 2 no TurboJPEG handle,
// or (Decode, DecodeFromFile_Mem) the picture is too large for a bitmap
// (width x height x bytes per pixel beyond a signed 32-bit int); 3 the file
// cannot be opened or is not a regular file below 2 GiB (directory, pipe,
// device); 4 header rejected (also a stream without a frame, which TurboJPEG
// reads as 0 x 0); 5 decompression failed (corrupt or truncated data,
// not a JPEG); 7 (DecodeFromFile_Mem) null path or out-pointer, no handle, or a caller
// bitmap that is not RGBA or is smaller than the reduced picture.
#pragma once

#include <turbojpeg.h>

#include "IImageDecoder.h"

namespace TavoCamImgSDK {

class TAVO_API ImageDecoderJPEG : public IImageDecoder {
 public:
  ImageDecoderJPEG();
  ~ImageDecoderJPEG() override;

  // Picture size without decoding; head is written only on success.
  int DecodeHead(const char* path, ImageHead& head) override;
  // Full-size picture in the output format into a new bitmap in *out (the
  // caller deletes it); *out is left alone on failure.
  int Decode(const char* path, Bitmap** out) override;
  // RGBA picture reduced by scale, whatever the output format. With *out
  // null a new bitmap of the reduced size is stored there before
  // decompression and stays there (the caller deletes it) even on status 2
  // or 5. Otherwise *out must be an RGBA bitmap with storage for at least the
  // reduced size (else status 7, nothing written); its size is not changed.
  int DecodeFromFile_Mem(const char* path, eScale scale, Bitmap** out) override;
  // ClrFmt_RGBA or ClrFmt_Gray: returns 1. Anything else: 0, unchanged.
  int SetOutputFormat(eTavoCamImgClrFmt format) override;

 private:
  tjhandle hDecompressor;
  eTavoCamImgClrFmt eOutputFormat;
  int nTjPixelFormat;
  int nBytesPerPixel;
};

}  // namespace TavoCamImgSDK
