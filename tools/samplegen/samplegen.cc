// Writes the bundled sample pictures: a textured scene with text-like strokes,
// a burst that turns sharp, a night burst that brightens, a still and a moved
// pair, a frame with a QR code in its left third, and an odd-sized picture.
// Everything comes from a fixed seed, so the output is the same every run.
//   samplegen OUTDIR
#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "TavoCamImgSDK.h"
#include "Xorshift32.h"

using namespace TavoCamImgSDK;

namespace {

struct Rgb {
  int r, g, b;
};

class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h * 4, 255) {}
  int w() const { return w_; }
  int h() const { return h_; }
  uint8_t* data() { return px_.data(); }

  void Set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    uint8_t* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
    p[0] = Clamp(c.r);
    p[1] = Clamp(c.g);
    p[2] = Clamp(c.b);
    p[3] = 255;
  }
  Rgb Get(int x, int y) const {
    const uint8_t* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
    return {p[0], p[1], p[2]};
  }
  void Fill(int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, c);
  }
  // A thick line, for glyph strokes.
  void Line(int x0, int y0, int x1, int y1, int thick, Rgb c) {
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
    for (int i = 0; i <= steps; ++i) {
      int x = x0 + (x1 - x0) * i / steps;
      int y = y0 + (y1 - y0) * i / steps;
      Fill(x, y, x + thick, y + thick, c);
    }
  }
  // Separable box blur, repeated: close to a Gaussian of growing radius.
  void Blur(int radius, int passes) {
    if (radius <= 0) return;
    std::vector<uint8_t> tmp(px_.size());
    for (int p = 0; p < passes; ++p) {
      BoxPass(px_.data(), tmp.data(), w_, h_, 4, static_cast<size_t>(w_) * 4, radius);
      BoxPass(tmp.data(), px_.data(), h_, w_, static_cast<size_t>(w_) * 4, 4, radius);
    }
  }
  // Scales every colour value, as an under- or over-exposed shot would.
  void Expose(double gain) {
    for (size_t i = 0; i < px_.size(); ++i)
      if (i % 4 != 3) px_[i] = Clamp(static_cast<int>(px_[i] * gain + 0.5));
  }

 private:
  static uint8_t Clamp(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }
  // Blurs along one axis: n samples per line, `step` bytes apart, `lines`
  // lines `stride` bytes apart.
  static void BoxPass(const uint8_t* src, uint8_t* dst, int n, int lines, size_t step, size_t stride, int r) {
    for (int l = 0; l < lines; ++l) {
      for (int c = 0; c < 4; ++c) {
        const uint8_t* s = src + l * stride + c;
        uint8_t* d = dst + l * stride + c;
        int sum = 0;
        for (int i = -r; i <= r; ++i) sum += s[std::clamp(i, 0, n - 1) * step];
        for (int i = 0; i < n; ++i) {
          d[i * step] = static_cast<uint8_t>(sum / (2 * r + 1));
          sum += s[std::min(i + r + 1, n - 1) * step] - s[std::max(i - r, 0) * step];
        }
      }
    }
  }
  int w_, h_;
  std::vector<uint8_t> px_;
};

using Rng = tavo_tools::Xorshift32;

// The scene: gradient sky, textured ground, framed panels of text-like strokes,
// and an object whose position can move between frames.
Canvas Scene(int w, int h, int object_dx) {
  Canvas c(w, h);
  Rng rng{20261213};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (y < h / 2) {
        c.Set(x, y, {90 + 100 * y / h, 140 + 60 * y / h, 220 - 40 * x / w});
      } else {
        int n = static_cast<int>(rng.Next() % 48);
        int stripe = ((x / 6 + y / 6) % 2) * 25;
        c.Set(x, y, {70 + n + stripe, 110 + n / 2 + stripe, 50 + n / 3});
      }
    }
  // Panels with "text": rows of glyphs made of short strokes.
  for (int p = 0; p < 3; ++p) {
    int x0 = w / 16 + p * w / 3, y0 = h / 8, pw = w / 4, ph = h / 3;
    c.Fill(x0 - 4, y0 - 4, x0 + pw + 4, y0 + ph + 4, {30, 30, 30});
    c.Fill(x0, y0, x0 + pw, y0 + ph, {235, 232, 220});
    for (int gy = y0 + 10; gy + 18 < y0 + ph; gy += 26)
      for (int gx = x0 + 8; gx + 12 < x0 + pw; gx += 16) {
        for (int s = 0; s < 3; ++s) {
          int ax = gx + rng.Range(0, 10), ay = gy + rng.Range(0, 16);
          int bx = gx + rng.Range(0, 10), by = gy + rng.Range(0, 16);
          c.Line(ax, ay, bx, by, 2, {20, 20, 40});
        }
      }
  }
  // The object: a dark box with a bright cross, moved by object_dx.
  int ox = w / 2 + object_dx, oy = h * 5 / 8, os = h / 5;
  c.Fill(ox, oy, ox + os, oy + os, {200, 40, 40});
  c.Fill(ox + os / 2 - 4, oy + 6, ox + os / 2 + 4, oy + os - 6, {250, 250, 250});
  c.Fill(ox + 6, oy + os / 2 - 4, ox + os - 6, oy + os / 2 + 4, {250, 250, 250});
  return c;
}

bool Save(Canvas& c, const std::string& path, bool grey = false) {
  Bitmap rgba(c.w(), c.h(), ClrFmt_RGBA, c.data());
  ImageEncoderJPEG enc;
  int st;
  if (grey) {
    Bitmap g(c.w(), c.h(), ClrFmt_Gray);
    const uint8_t* s = c.data();
    uint8_t* d = g.GetDataAddr();
    for (size_t i = 0; i < static_cast<size_t>(c.w()) * c.h(); ++i, s += 4)
      d[i] = static_cast<uint8_t>((77 * s[0] + 151 * s[1] + 28 * s[2]) >> 8);
    st = enc.Encode(&g, path.c_str(), 88);
  } else {
    st = enc.Encode(&rgba, path.c_str(), 88);
  }
  if (st != 0)
    std::fprintf(stderr, "samplegen: cannot write %s (status %d)\n", path.c_str(), st);
  else
    std::printf("%s\n", path.c_str());
  return st == 0;
}

// Draws `text` as a QR code with a quiet zone, `scale` pixels per module.
bool DrawQr(Canvas& c, const char* text, int x0, int y0, int scale) {
  QRcode* qr = QRcode_encodeString(text, 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!qr) return false;
  int quiet = 4;
  int side = (qr->width + 2 * quiet) * scale;
  c.Fill(x0, y0, x0 + side, y0 + side, {255, 255, 255});
  for (int y = 0; y < qr->width; ++y)
    for (int x = 0; x < qr->width; ++x)
      if (qr->data[y * qr->width + x] & 1)
        c.Fill(x0 + (x + quiet) * scale, y0 + (y + quiet) * scale, x0 + (x + quiet + 1) * scale,
               y0 + (y + quiet + 1) * scale, {0, 0, 0});
  QRcode_free(qr);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: samplegen OUTDIR\n");
    return 2;
  }
  const std::string out = argv[1];
  const int W = 800, H = 600;
  bool ok = true;

  Canvas scene = Scene(W, H, 0);
  ok &= Save(scene, out + "/scene.jpg");

  // Burst: three soft frames while focusing, then sharp; frame 4 is the sharpest.
  const int burst_blur[] = {5, 4, 5, 1, 0, 1};
  for (int i = 0; i < 6; ++i) {
    Canvas f = Scene(W, H, 0);
    f.Blur(burst_blur[i], 2);
    char name[64];
    std::snprintf(name, sizeof name, "/burst_%02d.jpg", i);
    ok &= Save(f, out + name);
  }

  // Night burst: two under-exposed frames, then the exposure steps up.
  const double night_gain[] = {0.25, 0.26, 0.45, 0.46, 0.45};
  const int night_blur[] = {1, 1, 1, 0, 1};
  for (int i = 0; i < 5; ++i) {
    Canvas f = Scene(W, H, 0);
    f.Blur(night_blur[i], 1);
    f.Expose(night_gain[i]);
    char name[64];
    std::snprintf(name, sizeof name, "/night_%02d.jpg", i);
    ok &= Save(f, out + name);
  }

  // Motion: a still pair (same scene twice) and a pair with the object moved.
  Canvas still = Scene(W, H, 0);
  ok &= Save(still, out + "/still_a.jpg", true);
  ok &= Save(still, out + "/still_b.jpg", true);
  Canvas moved = Scene(W, H, W / 4);
  ok &= Save(moved, out + "/moved_b.jpg", true);

  // QR: a code in the left third of a 1280 x 720 frame.
  Canvas qr(1280, 720);
  qr.Fill(0, 0, 1280, 720, {128, 128, 128});
  ok &= DrawQr(qr, "https://example.com/tavo/camimg", 60, 160, 8);
  ok &= Save(qr, out + "/qr_frame.jpg", true);

  // Odd size: NV21 frames pad it to 644 x 484.
  Canvas odd = Scene(642, 481, 0);
  ok &= Save(odd, out + "/odd_642x481.jpg");

  return ok ? 0 : 1;
}
