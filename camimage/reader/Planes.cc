// The passes' planes: takes a plane, hands on a new one in a Buffer.
#include "reader/Planes.h"

#include <algorithm>
#include <cstring>

#include "kernels/ReaderRows.h"

namespace TavoCamImgSDK {
namespace reader {

void Halve(const Plane& in, Buffer* out) {
  const int w = in.width / 2, h = in.height / 2;
  out->Resize(w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* a = in.pixels + static_cast<size_t>(2 * y) * in.width;
    kernels::HalveRow(a, a + in.width, out->bytes.data() + static_cast<size_t>(y) * w, static_cast<size_t>(w));
  }
}

// p + (p - the 3x3 mean), the border rows and columns kept.
void Sharpen(const Plane& in, Buffer* out) {
  const int w = in.width, h = in.height;
  out->Resize(w, h);
  std::memcpy(out->bytes.data(), in.pixels, static_cast<size_t>(w) * h);
  if (w < 3 || h < 3) return;
  for (int y = 1; y < h - 1; ++y) {
    const uint8_t* mid = in.pixels + static_cast<size_t>(y) * w;
    kernels::SharpenRow(mid - w + 1, mid + 1, mid + w + 1, out->bytes.data() + static_cast<size_t>(y) * w + 1,
                        static_cast<size_t>(w - 2));
  }
}

// Each pixel the mean of its column's 2k+1 pixels around it (rows clamped):
// along upright bars this removes noise and keeps the bars' edges.
void SmoothColumns(Buffer* b, int k) {
  const int w = b->plane.width, h = b->plane.height;
  if (h < 2 * k + 1) return;
  std::vector<uint8_t> src(b->bytes);
  std::vector<uint16_t> sum(static_cast<size_t>(w), 0);
  auto row = [&](int y) { return src.data() + static_cast<size_t>(std::min(std::max(y, 0), h - 1)) * w; };
  for (int d = -k; d <= k; ++d) {
    const uint8_t* r = row(d);
    for (int x = 0; x < w; ++x) sum[static_cast<size_t>(x)] = static_cast<uint16_t>(sum[static_cast<size_t>(x)] + r[x]);
  }
  const int n = 2 * k + 1;
  for (int y = 0; y < h; ++y) {
    if (y > 0) {
      const uint8_t* add = row(y + k);
      const uint8_t* sub = row(y - k - 1);
      for (int x = 0; x < w; ++x)
        sum[static_cast<size_t>(x)] = static_cast<uint16_t>(sum[static_cast<size_t>(x)] + add[x] - sub[x]);
    }
    uint8_t* o = b->bytes.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) o[x] = static_cast<uint8_t>((sum[static_cast<size_t>(x)] + n / 2) / n);
  }
}

// Contrast stretched in place: the 1st and 99th percentiles to 0 and 255.
void Stretch(Buffer* b) {
  size_t hist[256] = {};
  for (uint8_t v : b->bytes) ++hist[v];
  const size_t n = b->bytes.size(), cut = n / 100;
  int lo = 0, hi = 255;
  for (size_t c = 0; lo < 255 && c + hist[lo] <= cut; ++lo) c += hist[lo];
  for (size_t c = 0; hi > 0 && c + hist[hi] <= cut; --hi) c += hist[hi];
  if (hi - lo < 8) return;
  uint8_t map[256];
  for (int v = 0; v < 256; ++v) map[v] = static_cast<uint8_t>(std::min(255, std::max(0, (v - lo) * 255 / (hi - lo))));
  for (uint8_t& v : b->bytes) v = map[v];
}

void Invert(const Plane& in, Buffer* out) {
  out->Resize(in.width, in.height);
  kernels::InvertRow(in.pixels, out->bytes.data(), static_cast<size_t>(in.width) * in.height);
}

// Each pixel black or white against the mean of the (2r+1)^2 window around
// it, the picture's edge rows and columns repeated outwards.
void Threshold(const Plane& in, int r, int offset, Buffer* out) {
  const int w = in.width, h = in.height;
  out->Resize(w, h);
  const size_t n = static_cast<size_t>(w);
  const uint32_t count = static_cast<uint32_t>((2 * r + 1) * (2 * r + 1));
  // colSq is the column kernel's other output; the threshold needs no squares.
  std::vector<uint32_t> colSum(n, 0), colSq(n, 0), winSum(n);
  std::vector<uint64_t> preSum(n + 2 * r + 1);
  auto line = [&](int y) { return in.pixels + static_cast<size_t>(std::min(std::max(y, 0), h - 1)) * n; };
  for (int k = -r; k <= r; ++k) kernels::SlideColumnsRow(line(k), nullptr, colSum.data(), colSq.data(), n);
  for (int y = 0; y < h; ++y) {
    if (y > 0) kernels::SlideColumnsRow(line(y + r), line(y - r - 1), colSum.data(), colSq.data(), n);
    // Prefix sums over the row extended by r repeated columns on each side.
    uint64_t s = 0;
    preSum[0] = 0;
    for (int j = -r; j < w + r; ++j) {
      s += colSum[static_cast<size_t>(std::min(std::max(j, 0), w - 1))];
      preSum[static_cast<size_t>(j + r + 1)] = s;
    }
    kernels::WindowFromPrefixRow(preSum.data(), winSum.data(), n, static_cast<size_t>(2 * r + 1));
    kernels::ThresholdRow(line(y), winSum.data(), out->bytes.data() + static_cast<size_t>(y) * n, n, count,
                          static_cast<uint32_t>(offset));
  }
}

// A w x h crop of `src` sampled along the unit steps (ux, uy) per column and
// (vx, vy) per row from (ox, oy): out(i, j) = src(o + i u + j v).
void Resample(const Plane& src, double ox, double oy, double ux, double uy, double vx, double vy, int w, int h,
              Buffer* out) {
  out->Resize(w, h);
  for (int j = 0; j < h; ++j) {
    kernels::AffineSampleRow(src.pixels, src.width, src.height, static_cast<size_t>(src.width),
                             out->bytes.data() + static_cast<size_t>(j) * w, static_cast<size_t>(w),
                             static_cast<float>(ox + j * vx), static_cast<float>(oy + j * vy), static_cast<float>(ux),
                             static_cast<float>(uy), 255);
  }
}

}  // namespace reader
}  // namespace TavoCamImgSDK
