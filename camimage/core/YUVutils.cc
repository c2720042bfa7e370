#include "YUVutils.h"

#include <sys/mman.h>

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

namespace TavoCamImgSDK {

namespace {

// The kernels below work in 16-bit lanes (twice the lanes of 32-bit ones)
// with results identical, for every input byte, to the 10-bit formulas:
//   Y = (306 R + 601 G + 117 B) >> 10
//   U = (512 B - 339 G - 173 R + 131072) >> 10, V = (512 R - 429 G - 83 B + 131072) >> 10
// (for bytes 0-255 the chroma sums stay within 512 .. 255 x 1024 + 512, so
// the cap at 255 for sums above 261120 never changes a value)
//   R, G, B = clip(1024 Y + 1436 (V-128)), clip(1024 Y - 731 (V-128) - 352 (U-128)),
//             clip(1024 Y + 1815 (U-128)), clip(t) = 0 below 0, 255 above 261120, else t >> 10.
// Each is split as 4k + e (or 8k + e) so that every intermediate fits 16 bits
// and floor(floor(x) / 2^n) = floor(x / 2^n) puts the pieces back together.

// Y: 306 = 4*76 + 2, 601 = 4*150 + 1, 117 = 4*29 + 1; 76R + 150G + 29B <= 65025.
// LumaOf and VOf serve the byte-wise rows of big-endian builds only.
[[maybe_unused]] inline uint16_t LumaOf(uint16_t r, uint16_t g, uint16_t b) {
  const uint16_t t = static_cast<uint16_t>(76 * r + 150 * g + 29 * b);
  const uint16_t e = static_cast<uint16_t>(2 * r + g + b);
  return static_cast<uint16_t>(static_cast<uint16_t>(t + (e >> 2)) >> 8);
}
// u = 4 (128B - 84G - 43R + 32768) - (3G + R); the bracket lies in 383..65408.
inline uint16_t UOf(uint16_t r, uint16_t g, uint16_t b) {
  const uint16_t p = static_cast<uint16_t>(128 * b - 84 * g - 43 * r + 32768);
  const uint16_t q = static_cast<uint16_t>((3 * g + r + 3) >> 2);
  return static_cast<uint16_t>(static_cast<uint16_t>(p - q) >> 8);
}
// v = 4 (128R - 107G - 20B + 32768) - (G + 3B).
[[maybe_unused]] inline uint16_t VOf(uint16_t r, uint16_t g, uint16_t b) {
  const uint16_t p = static_cast<uint16_t>(128 * r - 107 * g - 20 * b + 32768);
  const uint16_t q = static_cast<uint16_t>((g + 3 * b + 3) >> 2);
  return static_cast<uint16_t>(static_cast<uint16_t>(p - q) >> 8);
}

constexpr uint8_t kNeutralChroma = 128;  // chroma of the black padding

// Row kernels are inlined into each copy of the frame kernels below.
#define TAVO_ROW_KERNEL inline __attribute__((always_inline))

// LumaRow: Y of n pixels. ChromaRow: one NV21 chroma row, V from the lower
// row's odd pixel, U from the upper row's even pixel of each 2 x 2 block (not
// averaged).
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Little-endian rows: one 32-bit word per pixel (R in the low byte) and the
// formulas in 32-bit lanes; loading whole pixels vectorises far better than
// picking R, G and B out of every fourth byte. Both chroma sums stay within
// 512 .. 261632, so unsigned lanes hold them.
inline uint32_t PixelWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

TAVO_ROW_KERNEL void LumaRow(const uint8_t* rgba, uint8_t* y, int n) {
  for (int x = 0; x < n; ++x) {
    const uint32_t w = PixelWord(rgba + 4 * x);
    y[x] = static_cast<uint8_t>(((w & 255) * 306 + ((w >> 8) & 255) * 601 + ((w >> 16) & 255) * 117) >> 10);
  }
}

TAVO_ROW_KERNEL void ChromaRow(const uint8_t* top, const uint8_t* bottom, uint8_t* vu, int pairs) {
  for (int i = 0; i < pairs; ++i) {
    const uint32_t t = PixelWord(top + 8 * i);
    const uint32_t b = PixelWord(bottom + 8 * i + 4);
    const uint32_t v = (512 * (b & 255) - 429 * ((b >> 8) & 255) - 83 * ((b >> 16) & 255) + 131072) >> 10;
    const uint32_t u = (512 * ((t >> 16) & 255) - 339 * ((t >> 8) & 255) - 173 * (t & 255) + 131072) >> 10;
    const uint16_t pair = static_cast<uint16_t>(v | (u << 8));  // bytes V, U
    std::memcpy(vu + 2 * i, &pair, 2);
  }
}
#else
TAVO_ROW_KERNEL void LumaRow(const uint8_t* rgba, uint8_t* y, int n) {
  for (int x = 0; x < n; ++x) {
    const uint8_t* p = rgba + 4 * x;
    y[x] = static_cast<uint8_t>(LumaOf(p[0], p[1], p[2]));
  }
}

TAVO_ROW_KERNEL void ChromaRow(const uint8_t* top, const uint8_t* bottom, uint8_t* vu, int pairs) {
  for (int i = 0; i < pairs; ++i) {
    const uint8_t* t = top + 8 * i;
    const uint8_t* b = bottom + 8 * i + 4;
    vu[2 * i] = static_cast<uint8_t>(VOf(b[0], b[1], b[2]));
    vu[2 * i + 1] = static_cast<uint8_t>(UOf(t[0], t[1], t[2]));
  }
}
#endif

// Whole-frame kernels get AVX-512 and AVX2 copies next to the baseline one on
// x86-64 (TAVO_KERNEL), picked once per call; elsewhere (ARM) the baseline is
// already NEON.
// NV21 frame of pw x ph (even, >= w, h) from a w x h RGBA picture with rows of
// w x 4 bytes. Pixels beyond the picture count as black, so no padded copy
// of the picture is needed. Row pairs are done together while they are in
// cache.
TAVO_KERNEL
void ConvertRGBA_to_YVU420SP(const uint8_t* rgba, int w, int h, uint8_t* dst, int pw, int ph) {
  const size_t stride = static_cast<size_t>(w) * 4;
  const int full_pairs = w / 2;       // both block pixels inside the picture
  const int top_pairs = (w + 1) / 2;  // the block's upper-left pixel inside
  uint8_t* chroma = dst + static_cast<size_t>(pw) * ph;
  for (int j = 0; j < ph / 2; ++j) {
    uint8_t* vu = chroma + static_cast<size_t>(j) * pw;
    const int r0 = 2 * j;
    int done = 0;
    for (int r = r0; r < r0 + 2; ++r) {
      uint8_t* y = dst + static_cast<size_t>(r) * pw;
      const int n = r < h ? w : 0;
      if (n) LumaRow(rgba + r * stride, y, n);
      std::memset(y + n, 0, static_cast<size_t>(pw - n));
    }
    const uint8_t* top = rgba + r0 * stride;
    if (r0 + 1 < h) {
      ChromaRow(top, top + stride, vu, full_pairs);
      done = full_pairs;
    }
    if (r0 < h) {
      for (int i = done; i < top_pairs; ++i) {
        const uint8_t* t = top + 8 * i;
        vu[2 * i] = kNeutralChroma;
        vu[2 * i + 1] = static_cast<uint8_t>(UOf(t[0], t[1], t[2]));
      }
      done = top_pairs;
    }
    std::memset(vu + 2 * done, kNeutralChroma, static_cast<size_t>(pw - 2 * done));
  }
}

inline uint8_t Saturate(int16_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Bytes R, G, B, 255 as one 32-bit store: the compiler vectorises whole-word
// stores, not four interleaved byte stores.
inline uint32_t PackOpaque(uint8_t r, uint8_t g, uint8_t b) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return uint32_t{r} << 24 | uint32_t{g} << 16 | uint32_t{b} << 8 | 0xFFu;
#else
  return r | uint32_t{g} << 8 | uint32_t{b} << 16 | 0xFF000000u;
#endif
}

// One RGBA row from a luma row and its chroma row; U at byte kU, V at kV of
// each pair. (1024 Y + c) >> 10 = Y + (c >> 10), so the chroma terms are
// worked out once per pair:
//   1436 v >> 10 = v + (103 v >> 8)
//   (-731 v - 352 u) >> 10 = (-92 v - 44 u + (5 v >> 3)) >> 7
//   1815 u >> 10 = 2 u + (-233 u >> 10)
template <int kU, int kV>
TAVO_ROW_KERNEL void SemiPlanarRowToRGBA(const uint8_t* y, const uint8_t* chroma, uint8_t* rgba, int w) {
  for (int i = 0; i < w / 2; ++i) {
    const int16_t u = static_cast<int16_t>(chroma[2 * i + kU] - 128);
    const int16_t v = static_cast<int16_t>(chroma[2 * i + kV] - 128);
    const int16_t dr = static_cast<int16_t>(v + (static_cast<int16_t>(103 * v) >> 8));
    const int16_t dg = static_cast<int16_t>(static_cast<int16_t>(-92 * v - 44 * u + (static_cast<int16_t>(5 * v) >> 3)) >> 7);
    const int16_t db = static_cast<int16_t>(2 * u + (static_cast<int16_t>(-233 * u) >> 10));
    const int16_t l0 = y[2 * i];
    const int16_t l1 = y[2 * i + 1];
    const uint32_t p0 = PackOpaque(Saturate(static_cast<int16_t>(l0 + dr)), Saturate(static_cast<int16_t>(l0 + dg)),
                                   Saturate(static_cast<int16_t>(l0 + db)));
    const uint32_t p1 = PackOpaque(Saturate(static_cast<int16_t>(l1 + dr)), Saturate(static_cast<int16_t>(l1 + dg)),
                                   Saturate(static_cast<int16_t>(l1 + db)));
    std::memcpy(rgba + 8 * i, &p0, 4);
    std::memcpy(rgba + 8 * i + 4, &p1, 4);
  }
}

template <int kU, int kV>
TAVO_ROW_KERNEL void SemiPlanarRows(const uint8_t* data, int width, int height, uint8_t* rgba) {
  const size_t w = static_cast<size_t>(width);
  const uint8_t* chroma = data + w * height;
  for (int r = 0; r < height; ++r) {
    SemiPlanarRowToRGBA<kU, kV>(data + r * w, chroma + (r / 2) * w, rgba + r * w * 4, width);
  }
}

// NV21 (V first) or NV12 frame to RGBA. Not a template: clang cannot clone
// templates for several targets.
TAVO_KERNEL
void SemiPlanarToRGBA(const uint8_t* data, int width, int height, bool v_first, uint8_t* rgba) {
  if (v_first) {
    SemiPlanarRows<1, 0>(data, width, height, rgba);
  } else {
    SemiPlanarRows<0, 1>(data, width, height, rgba);
  }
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
