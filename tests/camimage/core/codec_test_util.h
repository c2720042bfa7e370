// Pictures and JPEG files for the codec tests, made with TurboJPEG directly.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace codectest {

// Photograph-like RGBA: smooth gradients, soft shapes, mild noise.
inline std::vector<uint8_t> PictureRGBA(int w, int h, uint32_t seed = 7) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Unsigned wrap-around is intended here: the generator is deterministic, so one seed gives
      // the same picture on every run.
      seed = seed * 1664525u + 1013904223u;
      // The top three bits give 0..7, so the noise lies in -4..3 and is shared by the three
      // colours of a pixel.
      const int n = static_cast<int>(seed >> 29) - 4;
      const int dx = x - w / 3;
      const int dy = y - h / 2;
      // Multiplying by 16 tests for a distance below w / 4 without a square root: at w = 400 the
      // disc has radius 100 around x = 133, and only red is raised by it.
      const int disc = (dx * dx + dy * dy) * 16 < w * w ? 60 : 0;
      const int v[3] = {40 + x * 160 / w + disc + n, 30 + y * 180 / h + n, 200 - (x + y) * 150 / (w + h) + n};
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(v[c] < 0 ? 0 : v[c] > 255 ? 255 : v[c]);
      p[3] = 255;
    }
  }
  return px;
}

// TurboJPEG-compressed bytes of packed pixels (RGBA or grey).
inline std::string Compress(const std::vector<uint8_t>& px, int w, int h, int pixel_format, int subsamp,
                            int quality = 90, int flags = 0) {
  tjhandle handle = tjInitCompress();
  unsigned char* block = nullptr;
  unsigned long size = 0;
  const int bpp = tjPixelSize[pixel_format];
  std::string out;
  // With a null block and zero size, TurboJPEG allocates the output itself. Rows are packed, hence
  // the pitch of w * bpp. On failure the string stays empty.
  if (tjCompress2(handle, px.data(), w, w * bpp, h, pixel_format, &block, &size, subsamp, quality, flags) == 0)
    out.assign(reinterpret_cast<char*>(block), size);
  // The buffer belongs to TurboJPEG and needs tjFree, after its bytes have been copied out.
  tjFree(block);
  tjDestroy(handle);
  return out;
}

inline std::string ColourJpeg(int w, int h, int quality = 90, int flags = 0) {
  return Compress(PictureRGBA(w, h), w, h, TJPF_RGBA, TJSAMP_420, quality, flags);
}

// ok holds the return code of the header call, so 0 means success and -1 failure; the other
// defaults show when nothing was read.
struct JpegInfo {
  int ok = -1;
  int width = 0;
  int height = 0;
  int subsamp = -1;
  int colorspace = -1;
};

inline JpegInfo Inspect(const std::string& jpeg) {
  JpegInfo info;
  tjhandle handle = tjInitDecompress();
  info.ok = tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &info.width,
                                &info.height, &info.subsamp, &info.colorspace);
  tjDestroy(handle);
  return info;
}

// Full-size decode with TurboJPEG (empty on failure).
inline std::vector<uint8_t> DecodeDirect(const std::string& jpeg, int pixel_format, int w = 0, int h = 0) {
  tjhandle handle = tjInitDecompress();
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  int jw = 0, jh = 0, ss = 0, cs = 0;
  std::vector<uint8_t> out;
  if (tjDecompressHeader3(handle, bytes, jpeg.size(), &jw, &jh, &ss, &cs) == 0) {
    // Zero takes the size from the header. Other values act as a box: TurboJPEG scales to the
    // largest size it supports that fits inside.
    if (w == 0) w = jw;
    if (h == 0) h = jh;
    out.resize(static_cast<size_t>(w) * h * tjPixelSize[pixel_format]);
    if (tjDecompress2(handle, bytes, jpeg.size(), out.data(), w, 0, h, pixel_format, 0) != 0) out.clear();
  }
  tjDestroy(handle);
  return out;
}

// Mean absolute difference over the colour bytes (alpha skipped for RGBA).
inline double MeanAbsDiff(const uint8_t* a, const uint8_t* b, size_t pixels, int bpp) {
  uint64_t sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < (bpp == 4 ? 3 : bpp); ++c, ++n)
      sum += static_cast<uint64_t>(std::abs(a[i * bpp + c] - b[i * bpp + c]));
  // n counts compared bytes, not pixels (10 RGBA pixels give 30). No pixels at all gives 0 instead
  // of a division by zero.
  return n ? static_cast<double>(sum) / static_cast<double>(n) : 0.0;
}

// Offset of the SOF marker's height field (width follows), or npos.
inline size_t SofSizeOffset(const std::string& jpeg) {
  // Starts after the two SOI bytes. From the marker at i come two length bytes, one precision
  // byte, height at i + 5 and width at i + 7, so i + 8 must still be inside the file.
  for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
    const auto m = static_cast<unsigned char>(jpeg[i + 1]);
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC1 || m == 0xC2)) return i + 5;
  }
  return std::string::npos;
}

// The same JPEG with its header claiming another size.
inline std::string WithClaimedSize(std::string jpeg, int w, int h) {
  const size_t at = SofSizeOffset(jpeg);
  if (at == std::string::npos) return std::string();
  // JPEG stores sizes as big-endian 16-bit values, height first: h = 300 becomes 0x01, 0x2C. The
  // compressed data is left alone, so only the claim changes.
  jpeg[at] = static_cast<char>(h >> 8);
  jpeg[at + 1] = static_cast<char>(h & 0xFF);
  jpeg[at + 2] = static_cast<char>(w >> 8);
  jpeg[at + 3] = static_cast<char>(w & 0xFF);
  return jpeg;
}

}  // namespace codectest
