// The burst contact sheet. Thumbnails in shooting order; frames before the
// effective start are dimmed, an orange bar marks the start, a green frame the
// best picture, and each thumbnail has "#index score" written under it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "Glyphs.h"

namespace camimg {

using namespace TavoCamImgSDK;

namespace {

// Whatever the burst, the sheet stays small: at most kMaxThumbs thumbnails
// of at most kThumbSide pixels a side, kColumns to a row; the frames left out
// are counted on a last line, "... and K more". The effective start and the
// best picture are always among those shown.
constexpr int kThumbSide = 240;
constexpr int kColumns = 4;
constexpr int kMaxThumbs = 48;
// Lowers kMaxThumbs (never raises it), so that a test reaches the cap with a
// handful of frames.
const char kMaxThumbsVariable[] = "CAMIMG_SHEET_MAX_THUMBS";

constexpr int kGlyphScale = 2, kGlyphW = kGlyphCols * kGlyphScale, kGlyphH = kGlyphRows * kGlyphScale,
              kAdvance = kGlyphW + 2;

int MaxThumbs() {
  const char* v = std::getenv(kMaxThumbsVariable);
  const int n = v ? std::atoi(v) : 0;
  return n >= 1 && n < kMaxThumbs ? n : kMaxThumbs;
}

// The frames shown, in order: the first ones, plus the best picture and the
// effective start where they come later.
std::vector<int> ShownFrames(int n, int start, int best, int cap) {
  std::vector<int> shown;
  if (n <= cap) {
    for (int i = 0; i < n; ++i) shown.push_back(i);
    return shown;
  }
  std::vector<int> marked;
  for (int m : {best, start})
    if (m >= 0 && m < n && static_cast<int>(marked.size()) < cap && std::count(marked.begin(), marked.end(), m) == 0)
      marked.push_back(m);
  int first = cap;
  auto later = [&](int f) {
    return static_cast<int>(std::count_if(marked.begin(), marked.end(), [&](int m) { return m >= f; }));
  };
  while (first + later(first) > cap) --first;
  for (int i = 0; i < first; ++i) shown.push_back(i);
  for (int m : marked)
    if (m >= first) shown.push_back(m);
  std::sort(shown.begin(), shown.end());
  return shown;
}

// Longer side kThumbSide, the shorter one at least a pixel.
void ThumbSize(int w, int h, int* tw, int* th) {
  const int64_t side = kThumbSide;
  *tw = w >= h ? kThumbSide : static_cast<int>(std::max<int64_t>(1, side * w / h));
  *th = w >= h ? static_cast<int>(std::max<int64_t>(1, side * h / w)) : kThumbSide;
}

bool HasStorage(Bitmap& b) { return b.GetDataAddr() != nullptr && b.GetSize() > 0; }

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
      const uint8_t* g = GlyphOf(c);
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
  const std::vector<int> shown = ShownFrames(static_cast<int>(files.size()), start, best, MaxThumbs());
  const int n = static_cast<int>(shown.size()), more = static_cast<int>(files.size()) - n;
  const int gap = 12, bar = 8, label = kGlyphH + 8;
  const int cols = std::max(1, std::min(n, kColumns)), rows = (n + cols - 1) / cols;
  std::vector<std::unique_ptr<Bitmap>> thumbs;
  int cell_h = 0;
  for (int i : shown) {
    const Input& f = files[i];
    ImageDecoderJPEG decoder;
    Bitmap* b = nullptr;
    const int status = decoder.DecodeFromFile_Mem(f.path.c_str(), IImageDecoder::Scale_1_2, &b);
    std::unique_ptr<Bitmap> owned(b);
    if (status != kOk) return Fail(o, DecodeFailure(f, status, 0), f.name);
    int tw = 0, th = 0;
    ThumbSize(owned->GetWidth(), owned->GetHeight(), &tw, &th);
    if (owned->Scale(tw, th) != kOk || !HasStorage(*owned))
      return Fail(o, f.name + ": no thumbnail can be made of this picture", f.name);
    cell_h = std::max(cell_h, th);
    thumbs.push_back(std::move(owned));
  }
  const int pitch = cell_h + 6 + bar + 4 + label + gap;
  const int sheet_w = cols * (kThumbSide + gap) + gap;
  const int sheet_h = rows * pitch + gap + (more > 0 ? label + gap : 0);
  Bitmap sheet(sheet_w, sheet_h, ClrFmt_RGBA);
  if (!HasStorage(sheet)) return Fail(o, "no storage for the contact sheet");
  Canvas canvas{sheet, sheet_w, sheet_h};
  const unsigned char background[3] = {40, 40, 44}, green[3] = {40, 220, 60}, orange[3] = {255, 150, 0},
                      white[3] = {235, 235, 235}, dim[3] = {120, 120, 120};
  canvas.Fill(0, 0, sheet_w, sheet_h, background);
  unsigned char* px = sheet.GetDataAddr();
  for (int k = 0; k < n; ++k) {
    const int i = shown[k];
    const Bitmap& t = *thumbs[k];
    const int x0 = gap + (k % cols) * (kThumbSide + gap);
    const int y0 = gap + (k / cols) * pitch;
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
  if (more > 0) canvas.Text(gap, gap + rows * pitch, "... and " + std::to_string(more) + " more", white);
  return WriteJpeg(sheet, out, quality, "contact sheet", o);
}

}  // namespace camimg
