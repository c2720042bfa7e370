#include "YUVutils.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ImageDecoderJPEG.h"
#include "ImageEncoderJPEG.h"

namespace TavoCamImgSDK {

namespace {

// Weights scaled by 1024. For bytes 0-255 the chroma sums stay within
// 512 .. 255 x 1024 + 512, so ">> 10" alone already lands in 0-255: the cap
// at 255 for sums above 261120 never changes a value.
inline int LumaOf(int r, int g, int b) { return (306 * r + 601 * g + 117 * b) >> 10; }
inline int UOf(int r, int g, int b) { return (512 * b - 339 * g - 173 * r + 131072) >> 10; }
inline int VOf(int r, int g, int b) { return (512 * r - 429 * g - 83 * b + 131072) >> 10; }

constexpr uint8_t kNeutralChroma = 128;  // chroma of the black padding

void LumaRow(const uint8_t* rgba, uint8_t* y, int n) {
  for (int x = 0; x < n; ++x) {
    const uint8_t* p = rgba + 4 * x;
    y[x] = static_cast<uint8_t>(LumaOf(p[0], p[1], p[2]));
  }
}

// One NV21 chroma row: V from the lower row's odd pixel, U from the upper
// row's even pixel of each 2 x 2 block (not averaged).
void ChromaRow(const uint8_t* top, const uint8_t* bottom, uint8_t* vu, int pairs) {
  for (int i = 0; i < pairs; ++i) {
    const uint8_t* t = top + 8 * i;
    const uint8_t* b = bottom + 8 * i + 4;
    vu[2 * i] = static_cast<uint8_t>(VOf(b[0], b[1], b[2]));
    vu[2 * i + 1] = static_cast<uint8_t>(UOf(t[0], t[1], t[2]));
  }
}

// NV21 frame of pw x ph (even, >= w, h) from a w x h RGBA picture with rows of
// w x 4 bytes. Pixels beyond the picture count as black, so no padded copy
// of the picture is needed.
void ConvertRGBA_to_YVU420SP(const uint8_t* rgba, int w, int h, uint8_t* dst, int pw, int ph) {
  const size_t stride = static_cast<size_t>(w) * 4;
  uint8_t* luma = dst;
  for (int r = 0; r < h; ++r) {
    uint8_t* out = luma + static_cast<size_t>(r) * pw;
    LumaRow(rgba + r * stride, out, w);
    std::memset(out + w, 0, static_cast<size_t>(pw - w));
  }
  std::memset(luma + static_cast<size_t>(h) * pw, 0, static_cast<size_t>(ph - h) * pw);

  uint8_t* chroma = dst + static_cast<size_t>(pw) * ph;
  const int full_pairs = w / 2;            // both block pixels inside the picture
  const int top_pairs = (w + 1) / 2;       // the block's upper-left pixel inside
  for (int j = 0; j < ph / 2; ++j) {
    uint8_t* out = chroma + static_cast<size_t>(j) * pw;
    int done = 0;
    if (2 * j + 1 < h) {
      const uint8_t* top = rgba + static_cast<size_t>(2 * j) * stride;
      ChromaRow(top, top + stride, out, full_pairs);
      done = full_pairs;
    }
    if (2 * j < h) {
      const uint8_t* top = rgba + static_cast<size_t>(2 * j) * stride;
      for (int i = done; i < top_pairs; ++i) {
        const uint8_t* t = top + 8 * i;
        out[2 * i] = kNeutralChroma;
        out[2 * i + 1] = static_cast<uint8_t>(UOf(t[0], t[1], t[2]));
      }
      done = top_pairs;
    }
    std::memset(out + 2 * done, kNeutralChroma, static_cast<size_t>(pw - 2 * done));
  }
}

inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One RGBA row from a luma row and its chroma row; U at byte kU, V at kV of
// each pair. (1024 Y + c) >> 10 equals Y + (c >> 10) for any c, so the chroma
// terms are worked out once per pair.
template <int kU, int kV>
void SemiPlanarRowToRGBA(const uint8_t* y, const uint8_t* chroma, uint8_t* rgba, int w) {
  for (int i = 0; i < w / 2; ++i) {
    const int u = chroma[2 * i + kU] - 128;
    const int v = chroma[2 * i + kV] - 128;
    const int dr = (1436 * v) >> 10;
    const int dg = (-731 * v - 352 * u) >> 10;
    const int db = (1815 * u) >> 10;
    for (int k = 0; k < 2; ++k) {
      const int l = y[2 * i + k];
      uint8_t* p = rgba + 8 * i + 4 * k;
      p[0] = Clamp255(l + dr);
      p[1] = Clamp255(l + dg);
      p[2] = Clamp255(l + db);
      p[3] = 255;
    }
  }
}

template <int kU, int kV>
int EncodeSemiPlanar(const unsigned char* data, int width, int height, const char* path) {
  // Odd sides would read chroma past the frame's W x H x 3/2 bytes.
  if (data == nullptr || path == nullptr || width <= 0 || height <= 0 || (width | height) & 1) return 7;
  if (int64_t{width} * height * 4 > INT_MAX) return 2;
  Bitmap bitmap(width, height, ClrFmt_RGBA);
  uint8_t* rgba = bitmap.GetDataAddr();
  const size_t w = static_cast<size_t>(width);
  const uint8_t* chroma = data + w * height;
  for (int r = 0; r < height; ++r) {
    SemiPlanarRowToRGBA<kU, kV>(data + r * w, chroma + (r / 2) * w, rgba + r * w * 4, width);
  }
  ImageEncoderJPEG encoder;
  return encoder.Encode(&bitmap, path, 100);
}

// Padded NV21 buffer for an RGBA picture, or null when it has no pixels or the
// frame size does not fit a Buffer.
Buffer* ToPaddedNV21(const Bitmap& bitmap) {
  const int w = bitmap.GetWidth();
  const int h = bitmap.GetHeight();
  const unsigned char* pixels = bitmap.GetDataAddrReadOnly();
  if (pixels == nullptr || bitmap.GetSize() <= 0 || w <= 0 || h <= 0) return nullptr;
  const int pw = (w + 3) & ~3;
  const int ph = (h + 3) & ~3;
  const int64_t bytes = (int64_t{3} * pw * ph) >> 1;
  if (bytes > INT_MAX) return nullptr;
  Buffer* buffer = new Buffer();
  if (!buffer->Alloc(static_cast<int>(bytes))) {
    delete buffer;
    return nullptr;
  }
  ConvertRGBA_to_YVU420SP(pixels, w, h, buffer->GetBufAddr(), pw, ph);
  return buffer;
}

// Text of s from a up to b (to the end when b lies before a).
std::string Between(const std::string& s, long a, long b) {
  if (a >= static_cast<long>(s.size())) return std::string();
  if (b < a) return s.substr(static_cast<size_t>(a));
  return s.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
}

// atoi's reading (blanks, sign, leading digits, 0 without digits), with
// values beyond int read as 0 instead of undefined.
int LeadingInt(const std::string& text) {
  const long v = std::strtol(text.c_str(), nullptr, 10);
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
  return EncodeSemiPlanar<0, 1>(data, width, height, path);
}

int YUVutils::EncodeYVU420spToJpegFile(const unsigned char* data, int width, int height, const char* path) {
  return EncodeSemiPlanar<1, 0>(data, width, height, path);
}

int YUVutils::DecodeJpegFileToYVU420sp(const char* path, Buffer** out, int* width, int* height) {
  ImageDecoderJPEG decoder;
  Bitmap* bitmap = nullptr;
  const int status = decoder.Decode(path, &bitmap);
  if (status != 0) return status;
  if (out == nullptr) {
    delete bitmap;
    return 0;
  }
  Buffer* buffer = ToPaddedNV21(*bitmap);
  const int w = bitmap->GetWidth();
  const int h = bitmap->GetHeight();
  delete bitmap;
  if (buffer == nullptr) return 2;
  *out = buffer;
  if (width) *width = (w + 3) & ~3;
  if (height) *height = (h + 3) & ~3;
  return 0;
}

}  // namespace TavoCamImgSDK
