// The preview effort: the census over the whole frame, then zbar only on
// what it proposes, at full resolution (large QR modules on the halved copy
// the census made), first where the previous frame's codes were. Takes the
// frame, hands on results as the other efforts do.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "reader/Census.h"
#include "reader/Geometry.h"
#include "reader/Planes.h"
#include "reader/ReaderEngine.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

// Bounds on one frame's work: crops read, and their pixels (twice the
// frame's own).
constexpr size_t kMaxCrops = 16;
constexpr size_t kMaxRemembered = 8;
// QR modules from this many input pixels are read on the halved copy.
constexpr double kHalveModule = 5;

}  // namespace

bool Engine::ScanCrop(const Plane& from, bool halved, int x0, int y0, int x1, int y1, bool inverted,
                      std::vector<Found>* out) {
  const int w = x1 - x0, h = y1 - y0;
  if (w < 8 || h < 8) return false;
  Buffer crop;
  crop.Resize(w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = from.pixels + static_cast<size_t>(y0 + y) * from.width + x0;
    std::memcpy(crop.bytes.data() + static_cast<size_t>(y) * w, src, static_cast<size_t>(w));
  }
  if (inverted) Invert(crop.plane, &crop);
  const Affine shift{1, 0, static_cast<double>(x0), 0, 1, static_cast<double>(y0)};
  const Affine fromHalf{2, 0, 0.5, 0, 2, 0.5};
  const size_t before = out->size();
  Scan(crop.plane, halved ? fromHalf.After(shift) : shift, inverted ? kPassInverted : kPassPreview, inverted, out);
  return out->size() > before;
}

void Engine::ReadPreview(const Plane& plane, std::vector<Found>* out) {
  out->clear();
  input_ = plane;
  if (plane.width != memory_w_ || plane.height != memory_h_) {
    memory_.clear();
    memory_w_ = plane.width;
    memory_h_ = plane.height;
  }
  if (std::min(plane.width, plane.height) < kCensusMinSide) {
    Scan(plane, Affine(), kPassPreview, false, out);
  } else {
    if (!census_) census_.reset(new Census);
    census_->Run(plane, &candidates_);
    double budget = 2.0 * plane.width * plane.height;
    size_t crops = 0;
    const auto afford = [&](int x0, int y0, int x1, int y1, double scale) {
      const double pixels = static_cast<double>(x1 - x0) * (y1 - y0) * scale;
      if (crops >= kMaxCrops || pixels > budget) return false;
      ++crops;
      budget -= pixels;
      return true;
    };
    // Where the last frame's codes were: a code held in view reads there
    // even when this frame's census misses it (motion blur).
    std::vector<Remembered> read;
    for (const Remembered& m : memory_) {
      if (!afford(m.x0, m.y0, m.x1, m.y1, 1)) break;
      if (ScanCrop(plane, false, m.x0, m.y0, m.x1, m.y1, false, out)) read.push_back(m);
    }
    for (const Candidate& c : candidates_) {
      const bool seen = std::any_of(read.begin(), read.end(), [&](const Remembered& m) {
        return c.x0 >= m.x0 && c.y0 >= m.y0 && c.x1 <= m.x1 && c.y1 <= m.y1;
      });
      if (seen) continue;
      if (!c.bars) {
        const bool halved = c.module >= kHalveModule;
        if (!afford(c.x0, c.y0, c.x1, c.y1, halved ? 0.25 : 1)) continue;
        if (halved) {
          const Plane& half = census_->Half();
          if (ScanCrop(half, true, c.x0 / 2, c.y0 / 2, std::min(c.x1 / 2, half.width), std::min(c.y1 / 2, half.height),
                       c.inverted, out))
            continue;
          // Blur the halved copy cannot carry: the code at full size.
          if (!afford(c.x0, c.y0, c.x1, c.y1, 1)) continue;
          ScanCrop(plane, false, c.x0, c.y0, c.x1, c.y1, c.inverted, out);
        } else {
          ScanCrop(plane, false, c.x0, c.y0, c.x1, c.y1, c.inverted, out);
        }
        continue;
      }
      if (!afford(c.x0, c.y0, c.x1, c.y1, 1)) continue;
      if (ScanCrop(plane, false, c.x0, c.y0, c.x1, c.y1, false, out)) continue;
      // Bars well off the rows and columns zbar scans along: cut out turned
      // upright, as the angled pass does.
      const double a = std::fmod(c.angle, kPi / 2);
      if (std::min(a, kPi / 2 - a) < 0.25) continue;
      const int cw = static_cast<int>(2 * c.half_u), ch = static_cast<int>(2 * c.half_v);
      if (cw < 8 || ch < 8 || !afford(0, 0, cw, ch, 2)) continue;
      const double ux = std::cos(c.angle), uy = std::sin(c.angle), vx = -uy, vy = ux;
      const double ox = c.cx - c.half_u * ux - c.half_v * vx, oy = c.cy - c.half_u * uy - c.half_v * vy;
      Buffer crop, smooth;
      Resample(plane, ox, oy, ux, uy, vx, vy, cw, ch, &crop);
      smooth.bytes = crop.bytes;
      smooth.plane = {smooth.bytes.data(), cw, ch};
      SmoothColumns(&smooth, 3);
      Stretch(&smooth);
      Scan(smooth.plane, Affine{ux, vx, ox, uy, vy, oy}, kPassAngled, true, out, &crop.plane);
    }
  }
  memory_.clear();
  for (const Found& f : *out) {
    if (memory_.size() >= kMaxRemembered) break;
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (const Point& p : f.quad)
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    const double pad = std::max(32.0, 0.5 * std::max(x1 - x0, y1 - y0));
    Remembered m;
    m.x0 = std::max(0, static_cast<int>(x0 - pad));
    m.y0 = std::max(0, static_cast<int>(y0 - pad));
    m.x1 = std::min(plane.width, static_cast<int>(x1 + pad));
    m.y1 = std::min(plane.height, static_cast<int>(y1 + pad));
    if (m.x1 - m.x0 >= 8 && m.y1 - m.y0 >= 8) memory_.push_back(m);
  }
}

}  // namespace reader
}  // namespace TavoCamImgSDK
