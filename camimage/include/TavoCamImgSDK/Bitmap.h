// Uncompressed picture: width, height, format and packed rows (stride =
// width x bytes per pixel) held in an owned buffer object.
#pragma once

#include "IBuffer.h"
#include "TavoCamImgExport.h"
#include "TavoCamImgTypes.h"

namespace TavoCamImgSDK {

// Sizes that cannot be stored: when width x height x bytes per pixel is 0 or
// does not fit a signed 32-bit int, the bitmap gets no pixel storage
// (GetDataAddr() null) and GetSize() reports 0 for the overflowing case. A
// negative width or height raises std::bad_alloc from the owning constructor
// (and from Scale, which then leaves the bitmap as it was), as the allocation
// would; a wrapping bitmap with one gets no storage.
//
// A bitmap without storage (never had it, or lost it in a failed Scale) is
// refused by Scale (status 2, stays without storage), Clip (status 2) and Clone
// (returns null); nothing is read through its null address.
class TAVO_API Bitmap {
 public:
  // Owning bitmap; pixels are not initialised.
  Bitmap(int width, int height, eTavoCamImgClrFmt format);
  // Wraps caller memory of at least width x height x bytes-per-pixel bytes,
  // which must outlive the bitmap (or its next Scale). Nothing is copied.
  Bitmap(int width, int height, eTavoCamImgClrFmt format, void* data);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  int GetWidth() const { return nWidth; }  // in pixels
  int GetHeight() const { return nHeight; }  // in pixels
  eTavoCamImgClrFmt GetFormat() const { return eFormat; }  // pixel format
  int GetBytesPerPixel() const { return nBytesPerPixel; }  // 4 RGBA, 1 grey, 0 unknown
  // width x height x bytes per pixel, from the fields (0 if it overflows int).
  int GetSize() const;
  // The pixels, row after row from the top; null without pixel storage.
  unsigned char* GetDataAddr();
  // The same pixels, for reading.
  const unsigned char* GetDataAddrReadOnly() const;

  // Nearest-neighbour rescale in place into new owned storage. 0 done; 1 the
  // bitmap is wider or taller than kMaxScaleSourceSide, which libyuv cannot
  // sample: the bitmap is left exactly as it was; 2 no storage for the target
  // (zero area, unknown format, no source pixels, or a size beyond int): the
  // bitmap is then left without storage, its width, height and format
  // unchanged. The target may be of any size.
  int Scale(int width, int height);
  // Rescales so that the longer side becomes n (smaller bitmaps grow).
  // A 0 x 0 bitmap returns 2; one with a side past kMaxScaleSourceSide 1.
  int ScaleToNoMoreThan(int n);

  // The longest source side Scale accepts, in pixels.
  static constexpr int kMaxScaleSourceSide = 32768;
  // Copies rect into a new owning bitmap stored in *out. 1 null out-pointer
  // or a rectangle not within 0 <= left <= right <= width, 0 <= top <=
  // bottom <= height; 2 the bitmap has no storage (a zero-area rectangle of a
  // bitmap with storage still gives status 0 and an empty bitmap); 0 done.
  int Clip(const TavoCamImgRect& rect, Bitmap** out);
  // Deep copy that owns its pixels. Null when the pixels are missing (lost in
  // a failed Scale); an empty bitmap (zero size) clones to an empty one.
  Bitmap* Clone();

 private:
  int nWidth;
  int nHeight;
  eTavoCamImgClrFmt eFormat;
  int nBytesPerPixel;
  IBuffer* pBuffer;
};

}  // namespace TavoCamImgSDK
