#include "ImageDecoderJPEG.h"

#include <climits>
#include <cstdint>
#include <memory>

#include "FileReader.h"
#include "Log.h"
#include "core/BitmapChecks.h"
#include "core/Status.h"

namespace TavoCamImgSDK {

namespace {

// SetOutputFormat's answer: a yes/no, not a status.
constexpr int kFormatSet = 1;
constexpr int kFormatRefused = 0;

// Side after DCT scaling, TJSCALED for 4/8, 2/8 and 1/8.
int ReducedSide(int side, IImageDecoder::eScale scale) {
  const int64_t s = side;
  switch (scale) {
    case IImageDecoder::Scale_1_2: return static_cast<int>((4 * s + 7) / 8);
    case IImageDecoder::Scale_1_4: return static_cast<int>((2 * s + 7) / 8);
    case IImageDecoder::Scale_1_8: return static_cast<int>((s + 7) / 8);
    default: return side;
  }
}

// A Bitmap's byte size is a signed 32-bit int; larger pictures cannot be held.
bool FitsBitmap(int width, int height, int bpp) {
  return width >= 0 && height >= 0 && int64_t{width} * height * bpp <= INT_MAX;
}

}  // namespace

ImageDecoderJPEG::ImageDecoderJPEG()
    : hDecompressor(tjInitDecompress()), eOutputFormat(ClrFmt_RGBA), nTjPixelFormat(TJPF_RGBA), nBytesPerPixel(4) {}

ImageDecoderJPEG::~ImageDecoderJPEG() {
  if (hDecompressor) tjDestroy(hDecompressor);
}

int ImageDecoderJPEG::SetOutputFormat(eTavoCamImgClrFmt format) {
  switch (format) {
    case ClrFmt_RGBA:
      eOutputFormat = ClrFmt_RGBA;
      nTjPixelFormat = TJPF_RGBA;
      nBytesPerPixel = 4;
      return kFormatSet;
    case ClrFmt_Gray:
      eOutputFormat = ClrFmt_Gray;
      nTjPixelFormat = TJPF_GRAY;
      nBytesPerPixel = 1;
      return kFormatSet;
  }
  return kFormatRefused;
}

int ImageDecoderJPEG::DecodeHead(const char* path, ImageHead& head) {
  if (hDecompressor == nullptr) return kNoStorage;
  if (path == nullptr) return kBadArgument;
  FileReader reader;
  if (reader.Read(path) != kOk) return kBadArgument;
  int width = 0;
  int height = 0;
  // A tables-only stream (no frame) passes TurboJPEG's header check as 0 x 0.
  if (tjDecompressHeader(hDecompressor, reader.GetReadBuffer(), static_cast<unsigned long>(reader.GetReadLength()),
                         &width, &height) != 0 ||
      width <= 0 || height <= 0) {
    return kHeaderRejected;
  }
  head.nWidth = width;
  head.nHeight = height;
  return kOk;
}

int ImageDecoderJPEG::Decode(const char* path, Bitmap** out) {
  if (hDecompressor == nullptr) return kNoStorage;
  if (path == nullptr || out == nullptr) return kBadArgument;
  FileReader reader;
  const int status = reader.Read(path);
  if (status != kOk) return status;
  unsigned char* bytes = reader.GetReadBuffer();
  const unsigned long length = static_cast<unsigned long>(reader.GetReadLength());

  int width = 0;
  int height = 0;
  if (tjDecompressHeader(hDecompressor, bytes, length, &width, &height) != 0) return kHeaderRejected;
  // Tables only, no frame; TurboJPEG would also read a zero side as "the
  // JPEG's own size", which would not match the bitmap.
  if (width <= 0 || height <= 0) return kHeaderRejected;
  if (!FitsBitmap(width, height, nBytesPerPixel)) return kNoStorage;

  std::unique_ptr<Bitmap> bitmap(new Bitmap(width, height, eOutputFormat));
  if (!HasPixels(bitmap.get())) return kNoStorage;
  if (tjDecompress2(hDecompressor, bytes, length, bitmap->GetDataAddr(), width, width * nBytesPerPixel, height,
                    nTjPixelFormat, 0) != 0) {
    return kDecompressFailed;
  }
  *out = bitmap.release();
  return kOk;
}

int ImageDecoderJPEG::DecodeFromFile_Mem(const char* path, eScale scale, Bitmap** out) {
  if (path == nullptr || hDecompressor == nullptr) return kRejectedInput;
  if (out == nullptr) return kRejectedInput;
  FileReader reader;
  const int status = reader.Read(path);
  if (status != kOk) return kCannotOpen;
  unsigned char* bytes = reader.GetReadBuffer();
  const unsigned long length = static_cast<unsigned long>(reader.GetReadLength());

  // A rejected header leaves 0 x 0, which fails below like any other bad file.
  int width = 0;
  int height = 0;
  int subsampling = 0;
  tjDecompressHeader2(hDecompressor, bytes, length, &width, &height, &subsampling);
  if (width < 0 || height < 0) width = height = 0;
  const int dest_width = ReducedSide(width, scale);
  const int dest_height = ReducedSide(height, scale);

  const int64_t dest_bytes = int64_t{dest_width} * dest_height * 4;
  Bitmap* target = *out;
  if (target == nullptr) {
    // Handed out at once: the caller owns it whatever happens next. A size
    // beyond a bitmap's reach gets no storage (Bitmap) and is refused.
    *out = target = new Bitmap(dest_width, dest_height, ClrFmt_RGBA);
    if (!FitsBitmap(dest_width, dest_height, 4)) return kNoStorage;
  } else if (target->GetFormat() != ClrFmt_RGBA ||
             (dest_bytes > 0 && (!HasPixels(target) || target->GetSize() < dest_bytes))) {
    return kRejectedInput;
  }

  // Zero sides would make TurboJPEG decode at the JPEG's own size.
  if (dest_bytes == 0) return kDecompressFailed;
  if (tjDecompress2(hDecompressor, bytes, length, target->GetDataAddr(), dest_width, 0, dest_height, TJPF_RGBA, 0) !=
      0) {
    return kDecompressFailed;
  }
  Log::i("ImageDecoderJPEG", "nDestWidth = %d, nDestHeight = %d", dest_width, dest_height);
  return kOk;
}

}  // namespace TavoCamImgSDK
