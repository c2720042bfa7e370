// Test helper: JPEG files of the kinds a camera rarely gives (progressive,
// arithmetic-coded, CMYK, with restart markers), written with libjpeg, and
// byte patches for headers no encoder writes (huge sides, 12-bit samples).
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tavotest {

enum class JpegKind { kBaseline, kProgressive, kArithmetic, kCmyk, kRestarts };

// A w x h picture of smooth gradients, quality 90, 4:2:0 for colour.
inline std::string OddJpeg(JpegKind kind, int w = 48, int h = 32) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  const bool cmyk = kind == JpegKind::kCmyk;
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = cmyk ? 4 : 3;
  c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  if (kind == JpegKind::kProgressive) jpeg_simple_progression(&c);
  if (kind == JpegKind::kArithmetic) c.arith_code = TRUE;
  if (kind == JpegKind::kRestarts) c.restart_interval = 1;
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(w) * c.input_components);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < c.input_components; ++k) {
        row[static_cast<size_t>(x) * c.input_components + k] = static_cast<JSAMPLE>((x * 5 + y * 3 + k * 60) & 255);
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  jpeg_destroy_compress(&c);
  return bytes;
}

// Offset of every marker (FF xx): the header segments, then the markers in
// and after the entropy-coded data (restarts, further scans, EOI).
inline std::vector<size_t> MarkerOffsets(const std::string& j) {
  std::vector<size_t> at;
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<uint8_t>(j[k]); };
  while (i + 1 < j.size()) {
    if (byte(i) != 0xFF || byte(i + 1) == 0x00 || byte(i + 1) == 0xFF) {
      ++i;
      continue;
    }
    at.push_back(i);
    const uint8_t m = byte(i + 1);
    const bool standalone = m == 0xD8 || m == 0xD9 || (m >= 0xD0 && m <= 0xD7);
    if (standalone || i + 3 >= j.size()) {
      i += 2;
    } else {
      i += 2 + (size_t{byte(i + 2)} << 8 | byte(i + 3));  // skip the segment
    }
  }
  return at;
}

// Offset of the first frame header (SOF0 - SOF2), or npos.
inline size_t FrameHeader(const std::string& j) {
  for (size_t at : MarkerOffsets(j)) {
    const uint8_t m = static_cast<uint8_t>(j[at + 1]);
    if (m >= 0xC0 && m <= 0xC2) return at;
  }
  return std::string::npos;
}

// The same stream with other sides in its frame header.
inline std::string WithSides(std::string j, int w, int h) {
  const size_t sof = FrameHeader(j);
  j[sof + 5] = static_cast<char>(h >> 8), j[sof + 6] = static_cast<char>(h);
  j[sof + 7] = static_cast<char>(w >> 8), j[sof + 8] = static_cast<char>(w);
  return j;
}

// The same stream declared as extended sequential with 12-bit samples.
inline std::string AsTwelveBit(std::string j) {
  const size_t sof = FrameHeader(j);
  j[sof + 1] = static_cast<char>(0xC1);
  j[sof + 4] = 12;
  return j;
}

}  // namespace tavotest
