#include "YUVutils.h"

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ImageDecoderJPEG.h"
#include "ImageEncoderJPEG.h"
#include "core/BitmapChecks.h"
#include "core/Status.h"
#include "kernels/KernelClones.h"
#include "kernels/Nv21Rows.h"

namespace TavoCamImgSDK {

namespace {

constexpr uint8_t kNeutralChroma = 128;  // chroma of the black padding

// Black pixels for the blocks whose lower row lies beyond the picture: their V
// is that of black, which is kNeutralChroma.
constexpr size_t kBlackPairs = 64;
const uint8_t kBlackPixels[8 * kBlackPairs] = {};

// NV21 frame of pw x ph (even, >= w, h) from a w x h RGBA picture with rows of
// w x 4 bytes. Pixels beyond the picture count as black, so no padded copy
// of the picture is needed. Row pairs are done together while they are in
// cache.
void ConvertRGBA_to_YVU420SP(const uint8_t* rgba, int w, int h, uint8_t* dst, int pw, int ph) {
  const size_t stride = static_cast<size_t>(w) * 4;
  const size_t full_pairs = static_cast<size_t>(w) / 2;  // both block pixels inside the picture
  const size_t top_pairs = (static_cast<size_t>(w) + 1) / 2;  // the block's upper-left pixel inside
  uint8_t* chroma = dst + static_cast<size_t>(pw) * ph;
  for (int j = 0; j < ph / 2; ++j) {
    uint8_t* vu = chroma + static_cast<size_t>(j) * pw;
    const int r0 = 2 * j;
#if TAVO_HAVE_NEON
    if (r0 + 1 < h) {
      // Both lumas rows and their chroma from one read of the row pair.
      uint8_t* y = dst + static_cast<size_t>(r0) * pw;
      const uint8_t* top = rgba + r0 * stride;
      const size_t n = static_cast<size_t>(w);
      kernels::RgbaToNv21Rows(top, top + stride, y, y + pw, vu, n);
      std::memset(y + n, 0, static_cast<size_t>(pw) - n);
      std::memset(y + pw + n, 0, static_cast<size_t>(pw) - n);
      if (full_pairs < top_pairs) kernels::RgbaToVuRow(top + 8 * full_pairs, kBlackPixels, vu + 2 * full_pairs, 1);
      std::memset(vu + 2 * top_pairs, kNeutralChroma, static_cast<size_t>(pw) - 2 * top_pairs);
      continue;
    }
#endif
    for (int r = r0; r < r0 + 2; ++r) {
      uint8_t* y = dst + static_cast<size_t>(r) * pw;
      const size_t n = r < h ? static_cast<size_t>(w) : 0;
      if (n) kernels::RgbaToYRow(rgba + r * stride, y, n);
      std::memset(y + n, 0, static_cast<size_t>(pw) - n);
    }
    size_t done = 0;
    if (r0 < h) {
      const uint8_t* top = rgba + r0 * stride;
      if (r0 + 1 < h) {
        kernels::RgbaToVuRow(top, top + stride, vu, full_pairs);
        done = full_pairs;
      }
      while (done < top_pairs) {
        const size_t n = std::min(top_pairs - done, kBlackPairs);
        kernels::RgbaToVuRow(top + 8 * done, kBlackPixels, vu + 2 * done, n);
        done += n;
      }
    }
    std::memset(vu + 2 * done, kNeutralChroma, static_cast<size_t>(pw) - 2 * done);
  }
}

// NV21 (V first) or NV12 frame to RGBA.
void SemiPlanarToRGBA(const uint8_t* data, int width, int height, bool v_first, uint8_t* rgba) {
  const size_t w = static_cast<size_t>(width);
  const uint8_t* chroma = data + w * height;
  const auto row = v_first ? kernels::Nv21ToRgbaRow : kernels::Nv12ToRgbaRow;
  for (int r = 0; r < height; ++r) row(data + r * w, chroma + (r / 2) * w, rgba + r * w * 4, w);
}

// Pixels of a temporary picture, written once and dropped within the call.
// At camera sizes the first-touch page faults cost as much as the colour
// conversion, so large blocks are 2 MiB aligned and offered transparent huge
// pages where the kernel has them (a hint; nothing depends on it).
class ScratchPixels {
 public:
  explicit ScratchPixels(size_t bytes) {
    constexpr size_t kHugePage = size_t{2} << 20;
    if (bytes >= kHugePage) {
      if (posix_memalign(&block_, kHugePage, bytes) != 0) block_ = nullptr;
#ifdef MADV_HUGEPAGE
      if (block_) madvise(block_, bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
#endif
    } else {
      block_ = std::malloc(bytes);
    }
    if (block_ == nullptr) throw std::bad_alloc();
  }
  ~ScratchPixels() { std::free(block_); }
  ScratchPixels(const ScratchPixels&) = delete;
  ScratchPixels& operator=(const ScratchPixels&) = delete;
  uint8_t* data() { return static_cast<uint8_t*>(block_); }

 private:
  void* block_ = nullptr;
};

int EncodeSemiPlanar(const unsigned char* data, int width, int height, bool v_first, const char* path) {
  // Odd sides would read chroma past the frame's W x H x 3/2 bytes.
  if (data == nullptr || path == nullptr || width <= 0 || height <= 0 || (width | height) & 1) return kRejectedInput;
  if (int64_t{width} * height * 4 > INT_MAX) return kNoStorage;
  ScratchPixels pixels(static_cast<size_t>(width) * height * 4);
  SemiPlanarToRGBA(data, width, height, v_first, pixels.data());
  const Bitmap bitmap(width, height, ClrFmt_RGBA, pixels.data());
  ImageEncoderJPEG encoder;
  return encoder.Encode(&bitmap, path, 100);
}

// Padded NV21 buffer for an RGBA picture, or null when it has no pixels or the
// frame size does not fit a Buffer.
Buffer* ToPaddedNV21(const Bitmap& bitmap) {
  const int w = bitmap.GetWidth();
  const int h = bitmap.GetHeight();
  if (!HasPixels(&bitmap) || w <= 0 || h <= 0) return nullptr;
  const int pw = (w + 3) & ~3;
  const int ph = (h + 3) & ~3;
  const int64_t bytes = (int64_t{3} * pw * ph) >> 1;
  if (bytes > INT_MAX) return nullptr;
  // Owned here until handed out: Alloc throws when the heap is exhausted.
  std::unique_ptr<Buffer> buffer(new Buffer());
  if (!buffer->Alloc(static_cast<int>(bytes))) return nullptr;
  ConvertRGBA_to_YVU420SP(bitmap.GetDataAddrReadOnly(), w, h, buffer->GetBufAddr(), pw, ph);
  return buffer.release();
}

// Text of s from a up to b (to the end when b lies before a).
std::string Between(const std::string& s, long a, long b) {
  if (a >= static_cast<long>(s.size())) return std::string();
  if (b < a) return s.substr(static_cast<size_t>(a));
  return s.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

// atoi's reading (blanks, sign, leading digits, 0 without digits), with
// values beyond int read as 0 instead of undefined. strtoll, not strtol: a
// 32-bit long saturates at INT_MAX and would let a huge width through.
int LeadingInt(const std::string& text) {
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  return (v > INT_MAX || v < INT_MIN) ? 0 : static_cast<int>(v);
}

long LastOf(const std::string& s, char c, size_t end) {
  if (end == 0) return -1;
  const size_t pos = s.rfind(c, end - 1);
  return pos == std::string::npos ? -1 : static_cast<long>(pos);
}

}  // namespace

bool YUVutils::GusseYUV420spSizeByFileName(const char* name, int* width, int* height, int* width2, int* width3) {
  if (name == nullptr) return false;
  const std::string s(name);
  if (s.size() <= 10) return false;
  const long slash = LastOf(s, '\\', s.size());
  if (s.compare(static_cast<size_t>(slash + 1), 5, "tavo_") != 0) return false;
  const long u = LastOf(s, '_', s.size());
  if (u <= 0) return false;
  const long x = LastOf(s, 'x', s.size());
  const int h = LeadingInt(Between(s, x + 1, u));
  const long u2 = LastOf(s, '_', static_cast<size_t>(u - 1));
  const int w = LeadingInt(Between(s, u2 + 1, x));
  if (w <= 0 || h <= 0) return false;
  if (width) *width = w;
  if (height) *height = h;
  if (width2) *width2 = w;
  if (width3) *width3 = w;
  return true;
}

void YUVutils::ConvertBitmap_to_YVU420SP(const Bitmap* bitmap, Buffer** out) {
  if (bitmap == nullptr || bitmap->GetFormat() != ClrFmt_RGBA || out == nullptr) return;
  Buffer* buffer = ToPaddedNV21(*bitmap);
  if (buffer) *out = buffer;
}

int YUVutils::EncodeYUV420spToJpegFile(const unsigned char* data, int width, int height, const char* path) {
  return EncodeSemiPlanar(data, width, height, false, path);
}

int YUVutils::EncodeYVU420spToJpegFile(const unsigned char* data, int width, int height, const char* path) {
  return EncodeSemiPlanar(data, width, height, true, path);
}

int YUVutils::DecodeJpegFileToYVU420sp(const char* path, Buffer** out, int* width, int* height) {
  ImageDecoderJPEG decoder;
  Bitmap* decoded = nullptr;
  const int status = decoder.Decode(path, &decoded);
  if (status != kOk) return status;
  // The picture is freed also when the NV21 buffer cannot be had.
  const std::unique_ptr<Bitmap> bitmap(decoded);
  if (out == nullptr) return kOk;
  Buffer* buffer = ToPaddedNV21(*bitmap);
  const int w = bitmap->GetWidth();
  const int h = bitmap->GetHeight();
  if (buffer == nullptr) return kNoStorage;
  *out = buffer;
  if (width) *width = (w + 3) & ~3;
  if (height) *height = (h + 3) & ~3;
  return kOk;
}

}  // namespace TavoCamImgSDK
