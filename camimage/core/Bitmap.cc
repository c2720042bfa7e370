#include "Bitmap.h"

#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Buffer.h"
#include "BufferShell.h"
#include "core/BitmapChecks.h"
#include "core/Status.h"

namespace TavoCamImgSDK {

namespace {

int BytesPerPixel(eTavoCamImgClrFmt format) {
  switch (format) {
    case ClrFmt_RGBA: return 4;
    case ClrFmt_Gray: return 1;
  }
  return 0;
}

// Byte count for a new buffer: -1 for a negative dimension (the allocation
// then throws), 0 when the product does not fit an int (no storage).
int StorageBytes(int width, int height, int bpp) {
  if (width < 0 || height < 0) return -1;
  int64_t bytes = int64_t{width} * height * bpp;
  return bytes > INT_MAX ? 0 : static_cast<int>(bytes);
}

}  // namespace

Bitmap::Bitmap(int width, int height, eTavoCamImgClrFmt format)
    : nWidth(width), nHeight(height), eFormat(format), nBytesPerPixel(BytesPerPixel(format)), pBuffer(nullptr) {
  // Held apart until Alloc is through: a throwing constructor runs no destructor.
  std::unique_ptr<Buffer> buffer(new Buffer());
  if (nBytesPerPixel != 0) buffer->Alloc(StorageBytes(width, height, nBytesPerPixel));
  pBuffer = buffer.release();
}

Bitmap::Bitmap(int width, int height, eTavoCamImgClrFmt format, void* data)
    : nWidth(width), nHeight(height), eFormat(format), nBytesPerPixel(BytesPerPixel(format)), pBuffer(nullptr) {
  int bytes = StorageBytes(width, height, nBytesPerPixel);
  // A size that cannot be described is no storage at all, so nothing ever
  // indexes the caller's memory with it.
  const bool describable = bytes > 0 || (bytes == 0 && (nBytesPerPixel == 0 || int64_t{width} * height == 0));
  pBuffer = describable ? new BufferShell(bytes, data) : new BufferShell(0, nullptr);
}

Bitmap::~Bitmap() { delete pBuffer; }

int Bitmap::GetSize() const {
  int64_t bytes = int64_t{nWidth} * nHeight * nBytesPerPixel;
  return (bytes > INT_MAX || bytes < INT_MIN) ? 0 : static_cast<int>(bytes);
}

unsigned char* Bitmap::GetDataAddr() { return pBuffer ? pBuffer->GetBufAddr() : nullptr; }

const unsigned char* Bitmap::GetDataAddrReadOnly() const { return pBuffer ? pBuffer->GetBufAddr() : nullptr; }

int Bitmap::Scale(int width, int height) {
  // libyuv's point sampling keeps source positions in 16.16 fixed point: past
  // this side they overflow (ARGBScale refuses and writes nothing, ScalePlane
  // reads outside the source). Refused before anything changes.
  if (HasPixels(this) && (nWidth > kMaxScaleSourceSide || nHeight > kMaxScaleSourceSide)) return kBadArgument;
  // A throwing Alloc (negative size) leaves the bitmap as it was.
  std::unique_ptr<Buffer> target(new Buffer());
  bool ok = target->Alloc(StorageBytes(width, height, nBytesPerPixel)) != 0;
  // No source pixels (lost storage, or a zero-area / oversized bitmap) is
  // treated like no target storage: nothing is read through a null address.
  if (!ok || !HasPixels(this)) {
    delete pBuffer;
    pBuffer = nullptr;
    return kNoStorage;
  }
  const unsigned char* src = GetDataAddrReadOnly();
  const int stride = nWidth * nBytesPerPixel;
  if (eFormat == ClrFmt_Gray) {
    libyuv::ScalePlane(src, stride, nWidth, nHeight, target->GetBufAddr(), width * nBytesPerPixel, width, height,
                       libyuv::kFilterNone);
  } else {
    libyuv::ARGBScale(src, stride, nWidth, nHeight, target->GetBufAddr(), width * nBytesPerPixel, width, height,
                      libyuv::kFilterNone);
  }
  nWidth = width;
  nHeight = height;
  delete pBuffer;
  pBuffer = target.release();
  return kOk;
}

int Bitmap::ScaleToNoMoreThan(int n) {
  const int64_t w = nWidth;
  const int64_t h = nHeight;
  if (w == 0 && h == 0) return kNoStorage;
  // 64-bit products: n x side must not overflow before the division.
  if (w < h) return Scale(static_cast<int>(n * w / h), n);
  return Scale(n, static_cast<int>(n * h / w));
}

int Bitmap::Clip(const TavoCamImgRect& rect, Bitmap** out) {
  if (out == nullptr) return kBadArgument;
  if (rect.left < 0 || rect.top < 0 || rect.left > rect.right || rect.top > rect.bottom || rect.right > nWidth ||
      rect.bottom > nHeight) {
    return kBadArgument;
  }
  if (!HasPixels(this)) return kNoStorage;

  const int w = rect.right - rect.left;
  const int h = rect.bottom - rect.top;
  Bitmap* clip = new Bitmap(w, h, eFormat);
  const size_t row_bytes = static_cast<size_t>(w) * nBytesPerPixel;
  const size_t src_stride = static_cast<size_t>(nWidth) * nBytesPerPixel;
  const unsigned char* s =
      GetDataAddrReadOnly() + (static_cast<size_t>(rect.top) * nWidth + rect.left) * nBytesPerPixel;
  unsigned char* d = clip->GetDataAddr();
  if (d != nullptr) {
    for (int y = 0; y < h; ++y, s += src_stride, d += row_bytes) std::memcpy(d, s, row_bytes);
  }
  *out = clip;
  return kOk;
}

Bitmap* Bitmap::Clone() {
  // An empty picture (zero area, unknown format) clones to an empty one; one
  // whose pixels are missing cannot be copied.
  if (GetSize() > 0 && !HasPixels(this)) return nullptr;
  Bitmap* copy = new Bitmap(nWidth, nHeight, eFormat);
  if (GetSize() > 0) std::memcpy(copy->GetDataAddr(), GetDataAddrReadOnly(), static_cast<size_t>(GetSize()));
  return copy;
}

}  // namespace TavoCamImgSDK
