// Test helpers: grey frames with codes drawn by libqrencode or by hand (EAN-13),
// and zbar decoding of a region.
#pragma once

#include <qrencode.h>
#include <zbar.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"

namespace qrtest {

// A square grey picture: the code's modules at `scale` pixels each, framed by
// a white quiet zone of `quiet` modules. Empty when the text cannot be encoded.
struct Picture {
  int side = 0;
  std::vector<uint8_t> pixels;
};

// The picture of `code` (freed here); empty for a null code.
inline Picture PictureOf(QRcode* code, int scale, int quiet) {
  Picture p;
  if (code == nullptr) return p;
  const int n = code->width;
  p.side = (n + 2 * quiet) * scale;
  p.pixels.assign(static_cast<size_t>(p.side) * p.side, 255);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (code->data[y * n + x] & 1)
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx)
            p.pixels[static_cast<size_t>((y + quiet) * scale + dy) * p.side + (x + quiet) * scale + dx] = 0;
  QRcode_free(code);
  return p;
}

inline Picture QrPicture(const std::string& text, int scale, int quiet = 4) {
  return PictureOf(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), scale, quiet);
}

// The same for bytes in byte mode, which may hold a NUL.
inline Picture BytePicture(const std::string& bytes, int scale, int quiet = 4) {
  return PictureOf(QRcode_encodeData(static_cast<int>(bytes.size()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), 0, QR_ECLEVEL_M),
                   scale, quiet);
}

// Modules of the code for `text` (quiet zone excluded).
inline int QrModules(const std::string& text) {
  QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (code == nullptr) return 0;
  const int n = code->width;
  QRcode_free(code);
  return n;
}

// EAN-13 bars (1 = dark) for 13 digits, guard bars included: 95 modules.
inline std::vector<int> Ean13Modules(const std::string& digits) {
  static const char* const kL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                     "0110001", "0101111", "0111011", "0110111", "0001011"};
  static const char* const kG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                     "0111001", "0000101", "0010001", "0001001", "0010111"};
  static const char* const kR[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                                     "1001110", "1010000", "1000100", "1001000", "1110100"};
  static const char* const kParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                          "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
  std::string bits = "101";
  const char* parity = kParity[digits[0] - '0'];
  for (int i = 1; i <= 6; ++i) bits += (parity[i - 1] == 'L' ? kL : kG)[digits[i] - '0'];
  bits += "01010";
  for (int i = 7; i <= 12; ++i) bits += kR[digits[i] - '0'];
  bits += "101";
  std::vector<int> m;
  for (char c : bits) m.push_back(c == '1');
  return m;
}

// "<prefix><integer>", as the duration logs print it.
inline bool IsTimeLine(const std::string& line, const std::string& prefix) {
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  size_t i = prefix.size();
  if (i < line.size() && line[i] == '-') ++i;
  if (i == line.size()) return false;
  for (; i < line.size(); ++i)
    if (line[i] < '0' || line[i] > '9') return false;
  return true;
}

// A grey frame filled with `fill`.
inline std::unique_ptr<TavoCamImgSDK::Bitmap> Frame(int w, int h, uint8_t fill) {
  auto b = std::make_unique<TavoCamImgSDK::Bitmap>(w, h, ClrFmt_Gray);
  std::fill(b->GetDataAddr(), b->GetDataAddr() + b->GetSize(), fill);
  return b;
}

inline void Place(TavoCamImgSDK::Bitmap* frame, const Picture& p, int x0, int y0) {
  uint8_t* d = frame->GetDataAddr();
  const int w = frame->GetWidth();
  for (int y = 0; y < p.side; ++y)
    std::copy(p.pixels.begin() + static_cast<std::ptrdiff_t>(y) * p.side,
              p.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * p.side, d + static_cast<size_t>(y0 + y) * w + x0);
}

// Every symbol zbar finds (all its bytes, NULs included) in a w x h region of a grey buffer (row stride
// `stride`), given a white quiet zone of `pad` pixels around it.
inline std::vector<std::string> Decode(const uint8_t* pixels, int stride, int x0, int y0, int w, int h, int pad = 0) {
  const int pw = w + 2 * pad;
  const int ph = h + 2 * pad;
  std::vector<uint8_t> img(static_cast<size_t>(pw) * ph, 255);
  for (int y = 0; y < h; ++y)
    std::copy(pixels + static_cast<size_t>(y0 + y) * stride + x0,
              pixels + static_cast<size_t>(y0 + y) * stride + x0 + w,
              img.begin() + static_cast<std::ptrdiff_t>(y + pad) * pw + pad);
  zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
  zbar::zbar_image_t* image = zbar::zbar_image_create();
  zbar::zbar_image_set_format(image, 0x30303859);
  zbar::zbar_image_set_size(image, static_cast<unsigned>(pw), static_cast<unsigned>(ph));
  zbar::zbar_image_set_data(image, img.data(), img.size(), nullptr);
  std::vector<std::string> texts;
  if (zbar::zbar_scan_image(scanner, image) > 0)
    for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(image); s; s = zbar::zbar_symbol_next(s))
      texts.emplace_back(zbar::zbar_symbol_get_data(s), zbar::zbar_symbol_get_data_length(s));
  zbar::zbar_image_destroy(image);
  zbar::zbar_image_scanner_destroy(scanner);
  return texts;
}

}  // namespace qrtest
