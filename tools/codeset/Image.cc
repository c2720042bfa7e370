/*
 * Resamples, blurs, shades and adds noise to three-channel byte pictures, and moves them to and
 * from JPEG and disk. Resample builds a new picture, while the effects from Blur to Contrast and
 * Recompress change theirs in place. Each effect ends in whole bytes from 0 to 255, so rounding
 * and clipping carry into the next one and the order of calls shapes the result. AddNoise is the
 * one random step and draws from the caller's generator, so equal generator states give equal
 * noise.
 */
#include "Image.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace codeset {

namespace {

// Rounds to nearest: 99.6 becomes 100.1 and is cut to 100. Values at or beyond the ends are caught
// first, so the cast never overflows.
uint8_t Clamp8(double v) { return static_cast<uint8_t>(v <= 0 ? 0 : v >= 255 ? 255 : v + 0.5); }

// Gaussian weights in 16.16 fixed point summing to exactly 65536.
std::vector<uint32_t> Kernel(double sigma) {
  const int r = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  std::vector<double> g(2 * r + 1);
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += g[i + r] = std::exp(-0.5 * i * i / (sigma * sigma));
  std::vector<uint32_t> k(g.size());
  uint32_t total = 0;
  for (size_t i = 0; i < g.size(); ++i) total += k[i] = static_cast<uint32_t>(g[i] / sum * 65536.0);
  // Truncation leaves the total slightly short, and the centre weight takes the remainder. Without
  // it flat areas would darken; with it a flat 200 leaves Blur as 200.
  k[r] += 65536u - total;
  return k;
}

}  // namespace

// Bilinear sampling of a source rectangle, which may reach outside src: positions are clamped, so
// edge pixels repeat. src needs at least one pixel.
Image Resample(const Image& src, double sx, double sy, double sw, double sh, int w, int h) {
  Image out(w, h);
  const double fx = sw / w, fy = sh / h;
  // Past a step of 2 on either axis, each output pixel averages 2 x 2 samples, so that fine detail
  // aliases less.
  const int n = (fx > 2 || fy > 2) ? 2 : 1;
  // Per column and per row: the two source indexes and the weight of the second.
  struct Tap {
    int a, b;
    float f;
  };
  auto taps = [](double start, double step, int count, int n, int limit) {
    std::vector<Tap> t(static_cast<size_t>(count) * n);
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < n; ++k) {
        // Positions refer to pixel centres, hence the final - 0.5. With start 0, step 4 and n 2,
        // output 0 samples at 0.5 and 2.5, which averages source pixels 0 to 3 evenly.
        double p = start + (i + (k + 0.5) / n) * step - 0.5;
        p = std::min(std::max(p, 0.0), limit - 1.0);
        const int a = static_cast<int>(p);
        t[static_cast<size_t>(i) * n + k] = {a, std::min(a + 1, limit - 1), static_cast<float>(p - a)};
      }
    return t;
  };
  const std::vector<Tap> cx = taps(sx, fx, w, n, src.w), cy = taps(sy, fy, h, n, src.h);
  std::vector<float> acc(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int j = 0; j < n; ++j) {
      const Tap ty = cy[static_cast<size_t>(y) * n + j];
      const uint8_t* r0 = src.Row(ty.a);
      const uint8_t* r1 = src.Row(ty.b);
      for (int x = 0; x < w; ++x)
        for (int i = 0; i < n; ++i) {
          const Tap tx = cx[static_cast<size_t>(x) * n + i];
          for (int c = 0; c < 3; ++c) {
            const float top = r0[tx.a * 3 + c] + (r0[tx.b * 3 + c] - r0[tx.a * 3 + c]) * tx.f;
            const float bottom = r1[tx.a * 3 + c] + (r1[tx.b * 3 + c] - r1[tx.a * 3 + c]) * tx.f;
            acc[x * 3 + c] += top + (bottom - top) * ty.f;
          }
        }
    }
    uint8_t* o = out.Row(y);
    const float norm = 1.0f / (n * n);
    for (size_t i = 0; i < acc.size(); ++i) o[i] = Clamp8(acc[i] * norm);
  }
  return out;
}

void Blur(Image& im, double sigma) {
  if (sigma < 0.3 || im.w == 0 || im.h == 0) return;
  const std::vector<uint32_t> k = Kernel(sigma);
  const int r = static_cast<int>(k.size() / 2);
  const int W = im.w * 3;
  // Horizontal pass into 8.8 fixed point, then vertical back to bytes.
  std::vector<uint16_t> tmp(static_cast<size_t>(W) * im.h);
  // The row is padded with r repeated edge pixels on both sides, so the inner loop needs no bounds
  // checks.
  std::vector<uint8_t> line(static_cast<size_t>(im.w + 2 * r) * 3);
  for (int y = 0; y < im.h; ++y) {
    const uint8_t* row = im.Row(y);
    for (int x = -r; x < im.w + r; ++x) {
      const int sx = std::min(std::max(x, 0), im.w - 1);
      for (int c = 0; c < 3; ++c) line[(x + r) * 3 + c] = row[sx * 3 + c];
    }
    uint16_t* t = &tmp[static_cast<size_t>(y) * W];
    for (int i = 0; i < W; ++i) {
      uint32_t acc = 0;
      // i counts bytes, not pixels; steps of 3 stay within one colour channel.
      for (int j = 0; j <= 2 * r; ++j) acc += k[j] * line[i + j * 3];
      t[i] = static_cast<uint16_t>((acc + 128) >> 8);
    }
  }
  std::vector<uint32_t> acc(W);
  for (int y = 0; y < im.h; ++y) {
    // Starts at half of 1 << 24, so the final shift rounds. The largest sum, 65280 * 65536 + (1 <<
    // 23), still fits in 32 bits.
    std::fill(acc.begin(), acc.end(), 1u << 23);
    for (int j = -r; j <= r; ++j) {
      const int sy = std::min(std::max(y + j, 0), im.h - 1);
      const uint16_t* t = &tmp[static_cast<size_t>(sy) * W];
      const uint32_t kw = k[j + r];
      for (int i = 0; i < W; ++i) acc[i] += kw * t[i];
    }
    uint8_t* o = im.Row(y);
    for (int i = 0; i < W; ++i) o[i] = static_cast<uint8_t>(std::min<uint32_t>(255, acc[i] >> 24));
  }
}

// Averages n shifted copies along the angle, n being length rounded up; a length of 1 or less
// changes nothing.
void MotionBlur(Image& im, double length, double angle) {
  const int n = static_cast<int>(std::ceil(length));
  if (n < 2) return;
  // Rows are overwritten while later ones still read them, so sampling needs an untouched copy.
  const Image src = im;
  const double dx = std::cos(angle), dy = std::sin(angle);
  std::vector<uint32_t> acc(static_cast<size_t>(im.w) * 3);
  for (int y = 0; y < im.h; ++y) {
    std::fill(acc.begin(), acc.end(), 0u);
    for (int s = 0; s < n; ++s) {
      // Centres the offsets so the picture does not drift: n = 3 gives -1, 0 and 1.
      const double t = s - (n - 1) / 2.0;
      const int ox = static_cast<int>(std::lround(t * dx)), oy = static_cast<int>(std::lround(t * dy));
      const uint8_t* row = src.Row(std::min(std::max(y + oy, 0), im.h - 1));
      for (int x = 0; x < im.w; ++x) {
        const int sx = std::min(std::max(x + ox, 0), im.w - 1);
        for (int c = 0; c < 3; ++c) acc[x * 3 + c] += row[sx * 3 + c];
      }
    }
    uint8_t* o = im.Row(y);
    for (size_t i = 0; i < acc.size(); ++i) o[i] = static_cast<uint8_t>((acc[i] + n / 2) / n);
  }
}

// A sigma of zero or less returns without drawing, leaving the generator where it was.
void AddNoise(Image& im, double sigma, Rng& rng) {
  if (sigma <= 0) return;
  // The sum of four uniform bytes: mean 510, standard deviation 147.8.
  const double scale = sigma / 147.8;
  for (int y = 0; y < im.h; ++y) {
    uint8_t* o = im.Row(y);
    for (int x = 0; x < im.w; x += 2) {
      // One 64-bit draw serves two pixels, 32 bits each. An odd last column still uses a whole
      // draw, so changing this pairing changes all later noise.
      const uint64_t b = rng.Next();
      for (int half = 0; half < 2 && x + half < im.w; ++half) {
        const uint64_t v = b >> (32 * half);
        const int sum = static_cast<int>((v & 255) + ((v >> 8) & 255) + ((v >> 16) & 255) + ((v >> 24) & 255));
        const double n = (sum - 510) * scale;
        uint8_t* p = o + (x + half) * 3;
        // All three channels get the same offset, so the noise alters brightness rather than hue,
        // except where a channel clips.
        for (int c = 0; c < 3; ++c) p[c] = Clamp8(p[c] + n);
      }
    }
  }
}

// Multiplies a linear gradient by a falloff towards the corners. Coordinates run from -0.5 to 0.5,
// so gx = 0.4 gives about 0.8 at the left edge and 1.2 at the right.
void Light(Image& im, double base, double gx, double gy, double vig) {
  for (int y = 0; y < im.h; ++y) {
    uint8_t* o = im.Row(y);
    const double ny = (y + 0.5) / im.h - 0.5;
    for (int x = 0; x < im.w; ++x) {
      const double nx = (x + 0.5) / im.w - 0.5;
      // Scaled to reach about 1 in the corners, so vig = 0.3 leaves 70 percent of the light there.
      const double r2 = (nx * nx + ny * ny) * 2;
      const double g = std::max(0.0, base * (1 + gx * nx + gy * ny) * (1 - vig * r2));
      for (int c = 0; c < 3; ++c) o[x * 3 + c] = Clamp8(o[x * 3 + c] * g);
    }
  }
}

// Darkens the side that angle points to, down to the factor shade. The ramp is soft pixels wide
// and centred on the line through (x0, y0), where shade = 0.4 gives a factor of 0.7.
void Shadow(Image& im, double x0, double y0, double angle, double shade, double soft) {
  const double nx = std::cos(angle), ny = std::sin(angle);
  // Keeps the division below from dividing by zero; the hardest edge is one pixel wide.
  soft = std::max(soft, 1.0);
  for (int y = 0; y < im.h; ++y) {
    uint8_t* o = im.Row(y);
    for (int x = 0; x < im.w; ++x) {
      const double d = ((x - x0) * nx + (y - y0) * ny) / soft + 0.5;
      const double t = d <= 0 ? 0 : d >= 1 ? 1 : d * d * (3 - 2 * d);
      const double g = 1 - (1 - shade) * t;
      for (int c = 0; c < 3; ++c) o[x * 3 + c] = Clamp8(o[x * 3 + c] * g);
    }
  }
}

// Scales distances from mid, which itself stays put: with mid 128 and k 0.5, 0 becomes 64 and 255
// becomes 192.
void Contrast(Image& im, double mid, double k) {
  uint8_t lut[256];
  for (int v = 0; v < 256; ++v) lut[v] = Clamp8(mid + (v - mid) * k);
  for (uint8_t& v : im.px) v = lut[v];
}

// Returns an empty vector on failure.
std::vector<uint8_t> EncodeJpeg(const Image& im, int quality) {
  std::vector<uint8_t> out;
  tjhandle tj = tjInitCompress();
  if (tj == nullptr) return out;
  // A null buffer makes the library allocate one, which must go back through tjFree, also after a
  // failed compression.
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj, im.px.data(), im.w, 0, im.h, TJPF_RGB, &buf, &size, TJSAMP_420, quality, 0) == 0)
    out.assign(buf, buf + size);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

Image DecodeJpeg(const std::vector<uint8_t>& jpeg, int max_side) {
  Image out;
  tjhandle tj = tjInitDecompress();
  if (tj == nullptr) return out;
  int w = 0, h = 0, sub = 0, cs = 0;
  if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs) == 0) {
    // Halved while past max_side: the decoder scales for free.
    int denom = 1;
    while (max_side > 0 && denom < 8 && (w + denom - 1) / denom > max_side) denom *= 2;
    // Rounded up as the library rounds its scaled sizes. A width of 4000 with max_side 1500 ends
    // at denom 4, giving 1000; a max_side of 0 keeps full size.
    w = (w + denom - 1) / denom;
    h = (h + denom - 1) / denom;
    Image im(w, h);
    if (tjDecompress2(tj, jpeg.data(), jpeg.size(), im.px.data(), w, 0, h, TJPF_RGB, 0) == 0) out = std::move(im);
  }
  tjDestroy(tj);
  return out;
}

void Recompress(Image& im, int quality) {
  Image back = DecodeJpeg(EncodeJpeg(im, quality), 0);
  // The size comparison keeps the picture as it was when encoding or decoding fails.
  if (back.w == im.w && back.h == im.h) im = std::move(back);
}

// Decodes straight to one brightness byte per pixel at full size. On failure the outputs may
// already have been changed.
bool DecodeJpegGrey(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& grey, int& w, int& h) {
  tjhandle tj = tjInitDecompress();
  if (tj == nullptr) return false;
  int sub = 0, cs = 0;
  bool ok = tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs) == 0;
  if (ok) {
    grey.assign(static_cast<size_t>(w) * h, 0);
    ok = tjDecompress2(tj, jpeg.data(), jpeg.size(), grey.data(), w, 0, h, TJPF_GRAY, 0) == 0;
  }
  tjDestroy(tj);
  return ok;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  // fread returns 0 both at the end and on an error, so ferror tells them apart. After an error
  // bytes holds what was read so far.
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered data may reach the disk only in fclose, so its result counts too. It stands first so
  // the file is closed even after a short write.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace codeset
