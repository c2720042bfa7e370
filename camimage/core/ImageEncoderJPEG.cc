#include "ImageEncoderJPEG.h"

#include <climits>
#include <cstdlib>

#include "FileWriter.h"
#include "core/Status.h"

namespace TavoCamImgSDK {

namespace {

struct TjLayout {
  int pixel_format;
  int subsampling;
};

TjLayout LayoutFor(const Bitmap& bitmap) {
  if (bitmap.GetFormat() == ClrFmt_Gray) return {TJPF_GRAY, TJSAMP_GRAY};
  return {TJPF_RGBA, TJSAMP_444};
}

// TurboJPEG reads width x height x bytes per pixel from the address: refuse a
// format of unknown size and a bitmap without storage.
bool Encodable(const Bitmap* bitmap) {
  return bitmap != nullptr && bitmap->GetBytesPerPixel() != 0 && bitmap->GetDataAddrReadOnly() != nullptr;
}

// Compresses into a fresh TurboJPEG block; kOk or kCompressFailed. On failure
// *block is null.
int Compress(tjhandle handle, const Bitmap& bitmap, int quality, unsigned char** block, unsigned long* size) {
  const TjLayout layout = LayoutFor(bitmap);
  *block = nullptr;
  *size = 0;
  const int width = bitmap.GetWidth();
  if (tjCompress2(handle, bitmap.GetDataAddrReadOnly(), width, width * bitmap.GetBytesPerPixel(), bitmap.GetHeight(),
                  layout.pixel_format, block, size, layout.subsampling, quality, 0) != 0) {
    // TurboJPEG may have allocated before failing.
    tjFree(*block);
    *block = nullptr;
    return kCompressFailed;
  }
  return kOk;
}

}  // namespace

ImageEncoderJPEG::ImageEncoderJPEG() : hCompressor(tjInitCompress()) {}

ImageEncoderJPEG::~ImageEncoderJPEG() {
  if (hCompressor) tjDestroy(hCompressor);
}

int ImageEncoderJPEG::Encode(const Bitmap* bitmap, const char* path, int quality) {
  if (!Encodable(bitmap) || path == nullptr) return kRejectedInput;
  unsigned char* block = nullptr;
  unsigned long size = 0;
  const int status = Compress(hCompressor, *bitmap, quality, &block, &size);
  if (status != kOk) return status;
  // FileWriter takes an unsigned 32-bit length.
  const int written =
      size > UINT_MAX ? kCompressFailed : FileWriter::Write(path, block, static_cast<unsigned int>(size));
  tjFree(block);
  return written;
}

int ImageEncoderJPEG::Encode(const Bitmap* bitmap, unsigned char*& out, int& outSize, int quality) {
  if (!Encodable(bitmap)) return kRejectedInput;
  unsigned char* block = nullptr;
  unsigned long size = 0;
  const int status = Compress(hCompressor, *bitmap, quality, &block, &size);
  if (status != kOk) return status;
  if (size > INT_MAX) {
    tjFree(block);
    return kCompressFailed;
  }
  out = block;
  outSize = static_cast<int>(size);
  return kOk;
}

}  // namespace TavoCamImgSDK
