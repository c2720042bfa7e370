// The one test of "does this bitmap hold pixels" that every operation uses
// before touching them. A bitmap's storage always matches its fields (see the
// constructors and Scale), so a non-null address with a positive size means
// every pixel is there.
#pragma once

#include "Bitmap.h"

namespace TavoCamImgSDK {

inline bool HasPixels(const Bitmap* b) {
  return b != nullptr && b->GetDataAddrReadOnly() != nullptr && b->GetSize() > 0;
}

// Grey (one byte per pixel) with its pixels: what detectors and filters work on.
inline bool IsGreyWithPixels(const Bitmap* b) { return HasPixels(b) && b->GetFormat() == ClrFmt_Gray; }

}  // namespace TavoCamImgSDK
