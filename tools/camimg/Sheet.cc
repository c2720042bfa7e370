// The burst contact sheet. Thumbnails in shooting order; frames before the
// effective start are dimmed, an orange bar marks the start, a green frame the
// best picture, and each thumbnail has "#index score" written under it.
#include <algorithm>
#include <cstdint>

#include "Commands.h"

namespace camimg {

using namespace TavoCamImgSDK;

namespace {

// 5x7 glyphs, one byte per row, bit 4 leftmost.
const uint8_t kDigits[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};
const uint8_t kHash[7] = {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A};
const uint8_t kMinus[7] = {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00};
constexpr int kGlyphScale = 2, kGlyphW = 5 * kGlyphScale, kGlyphH = 7 * kGlyphScale, kAdvance = kGlyphW + 2;

struct Canvas {
  Bitmap& bitmap;
  int w, h;
  void Fill(int x0, int y0, int x1, int y1, const unsigned char rgb[3]) {
    unsigned char* px = bitmap.GetDataAddr();
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
        unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 4;
        p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 255;
      }
  }
  void Text(int x, int y, const std::string& s, const unsigned char rgb[3]) {
    for (char c : s) {
      const uint8_t* g = c == '#' ? kHash : c == '-' ? kMinus : (c >= '0' && c <= '9') ? kDigits[c - '0'] : nullptr;
      for (int r = 0; g && r < 7; ++r)
        for (int b = 0; b < 5; ++b)
          if (g[r] & (0x10 >> b))
            Fill(x + b * kGlyphScale, y + r * kGlyphScale, x + (b + 1) * kGlyphScale, y + (r + 1) * kGlyphScale, rgb);
      x += kAdvance;
    }
  }
};

}  // namespace

bool ContactSheet(const std::vector<Input>& files, const std::vector<int>& scores, int start, int best,
                  const std::string& out, int quality, Outcome& o) {
  const int n = static_cast<int>(files.size());
  const int thumb = 240, gap = 12, bar = 8, label = kGlyphH + 8;
  const int cols = std::min(n, 4), rows = (n + cols - 1) / cols;
  std::vector<std::unique_ptr<Bitmap>> thumbs;
  int cell_h = 0;
  for (const auto& f : files) {
    ImageDecoderJPEG decoder;
    Bitmap* b = nullptr;
    const int status = decoder.DecodeFromFile_Mem(f.path.c_str(), IImageDecoder::Scale_1_2, &b);
    std::unique_ptr<Bitmap> owned(b);
    if (status != kOk) return Fail(o, DecodeFailure(f, status, 0), f.name);
    if (owned->ScaleToNoMoreThan(thumb) != kOk) return Fail(o, f.name + ": picture too small for a thumbnail", f.name);
    cell_h = std::max(cell_h, owned->GetHeight());
    thumbs.push_back(std::move(owned));
  }
  const int pitch = cell_h + 6 + bar + 4 + label + gap;
  const int sheet_w = cols * (thumb + gap) + gap;
  const int sheet_h = rows * pitch + gap;
  Bitmap sheet(sheet_w, sheet_h, ClrFmt_RGBA);
  Canvas canvas{sheet, sheet_w, sheet_h};
  const unsigned char background[3] = {40, 40, 44}, green[3] = {40, 220, 60}, orange[3] = {255, 150, 0},
                      white[3] = {235, 235, 235}, dim[3] = {120, 120, 120};
  canvas.Fill(0, 0, sheet_w, sheet_h, background);
  unsigned char* px = sheet.GetDataAddr();
  for (int i = 0; i < n; ++i) {
    const Bitmap& t = *thumbs[i];
    const int x0 = gap + (i % cols) * (thumb + gap);
    const int y0 = gap + (i / cols) * pitch;
    if (i == best) canvas.Fill(x0 - 4, y0 - 4, x0 + t.GetWidth() + 4, y0 + t.GetHeight() + 4, green);
    for (int y = 0; y < t.GetHeight(); ++y) {
      const unsigned char* s = t.GetDataAddrReadOnly() + static_cast<size_t>(y) * t.GetWidth() * 4;
      unsigned char* d = px + (static_cast<size_t>(y0 + y) * sheet_w + x0) * 4;
      for (int x = 0; x < t.GetWidth() * 4; ++x) d[x] = i < start ? s[x] / 3 : s[x];
    }
    const int bar_y = y0 + t.GetHeight() + 6;
    if (i == start) canvas.Fill(x0, bar_y, x0 + t.GetWidth(), bar_y + bar, orange);
    canvas.Text(x0, bar_y + bar + 4, "#" + std::to_string(i) + "  " + std::to_string(scores[i]),
                i < start ? dim : white);
  }
  return WriteJpeg(sheet, out, quality, "contact sheet", o);
}

}  // namespace camimg
