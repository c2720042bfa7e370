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

// Bounds on one frame's work: crops read, and their pixels (no more than
// the frame's own; a halved crop counts a quarter).
constexpr size_t kMaxCrops = 16;
constexpr size_t kMaxRemembered = 8;
// QR modules from this many input pixels are read on the halved copy.
constexpr double kHalveModule = 5;

}  // namespace

bool Engine::ScanCrop(const Plane& from, bool halved, int x0, int y0, int x1, int y1, CropAs as,
                      zbar_image_scanner_t* scanner, std::vector<Found>* out) {
  const int w = x1 - x0, h = y1 - y0;
  if (w < 8 || h < 8) return false;
  Buffer crop;
  crop.Resize(w, h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = from.pixels + static_cast<size_t>(y0 + y) * from.width + x0;
    std::memcpy(crop.bytes.data() + static_cast<size_t>(y) * w, src, static_cast<size_t>(w));
  }
  Buffer work;
  const bool inverted = as == CropAs::kInverted;
  if (inverted) Invert(crop.plane, &crop);
  if (as == CropAs::kThresholded) {
    Threshold(crop.plane, kThresholdRadius, kThresholdOffset, &work);
    std::swap(crop, work);
  }
  const Affine shift{1, 0, static_cast<double>(x0), 0, 1, static_cast<double>(y0)};
  const Affine fromHalf{2, 0, 0.5, 0, 2, 0.5};
  const size_t before = out->size();
  using_ = scanner;
  const int pass = inverted ? kPassInverted : as == CropAs::kThresholded ? kPassThresholded : kPassPreview;
  Scan(crop.plane, halved ? fromHalf.After(shift) : shift, pass, as != CropAs::kPlain, out);
  using_ = nullptr;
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
    double budget = 1.0 * plane.width * plane.height;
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
    std::vector<Remembered> held;  // memory boxes that read a code
    for (const Remembered& m : memory_) {
      if (!afford(m.x0, m.y0, m.x1, m.y1, 1)) break;
      if (ScanCrop(plane, false, m.x0, m.y0, m.x1, m.y1, CropAs::kPlain, scanner_, out)) held.push_back(m);
    }
    // QR codes with their three finders first, then bars, then QR codes of
    // which two finders showed.
    const auto readOne = [&](const Candidate& c) {
      const bool seen = std::any_of(held.begin(), held.end(), [&](const Remembered& m) {
        return c.x0 >= m.x0 && c.y0 >= m.y0 && c.x1 <= m.x1 && c.y1 <= m.y1;
      });
      if (seen) return;
      if (!c.bars) {
        const bool halved = c.module >= kHalveModule;
        if (!afford(c.x0, c.y0, c.x1, c.y1, halved ? 0.25 : 1)) return;
        if (halved) {
          const Plane& half = census_->Half();
          if (ScanCrop(half, true, c.x0 / 2, c.y0 / 2, std::min(c.x1 / 2, half.width), std::min(c.y1 / 2, half.height),
                       c.inverted ? CropAs::kInverted : CropAs::kPlain, qr_scanner_, out))
            return;
          // Blur the halved copy cannot carry: the code at full size.
          if (!afford(c.x0, c.y0, c.x1, c.y1, 1)) return;
          ScanCrop(plane, false, c.x0, c.y0, c.x1, c.y1, c.inverted ? CropAs::kInverted : CropAs::kPlain, qr_scanner_,
                   out);
        } else {
          ScanCrop(plane, false, c.x0, c.y0, c.x1, c.y1, c.inverted ? CropAs::kInverted : CropAs::kPlain, qr_scanner_,
                   out);
        }
        return;
      }
      if (!afford(c.x0, c.y0, c.x1, c.y1, 1)) return;
      // Upright bars need only zbar's row scan lines, lying ones only its
      // column ones: half the work.
      const double across = std::fabs(std::cos(c.angle));
      zbar_image_scanner_set_config(bars_scanner_, ZBAR_NONE, ZBAR_CFG_X_DENSITY, across > 0.85 ? 0 : 1);
      zbar_image_scanner_set_config(bars_scanner_, ZBAR_NONE, ZBAR_CFG_Y_DENSITY, across < 0.5 ? 0 : 1);
      short_refused_ = false;
      bool got = ScanCrop(plane, false, c.x0, c.y0, c.x1, c.y1, CropAs::kPlain, bars_scanner_, out);
      // A short code whose quiet zones uneven light or noise hid: once more
      // against the local mean, as the thresholded pass reads the picture.
      if (!got && short_refused_ && afford(c.x0, c.y0, c.x1, c.y1, 1))
        got = ScanCrop(plane, false, c.x0, c.y0, c.x1, c.y1, CropAs::kThresholded, bars_scanner_, out);
      zbar_image_scanner_set_config(bars_scanner_, ZBAR_NONE, ZBAR_CFG_X_DENSITY, 1);
      zbar_image_scanner_set_config(bars_scanner_, ZBAR_NONE, ZBAR_CFG_Y_DENSITY, 1);
      if (got) return;
      // Bars well off the rows and columns zbar scans along: cut out turned
      // upright, as the angled pass does.
      const double a = std::fmod(c.angle, kPi / 2);
      if (std::min(a, kPi / 2 - a) < 0.25) return;
      const int cw = static_cast<int>(2 * c.half_u), ch = static_cast<int>(2 * c.half_v);
      if (cw < 8 || ch < 8 || !afford(0, 0, cw, ch, 2)) return;
      const double ux = std::cos(c.angle), uy = std::sin(c.angle), vx = -uy, vy = ux;
      const double ox = c.cx - c.half_u * ux - c.half_v * vx, oy = c.cy - c.half_u * uy - c.half_v * vy;
      Buffer crop, smooth;
      Resample(plane, ox, oy, ux, uy, vx, vy, cw, ch, &crop);
      smooth.bytes = crop.bytes;
      smooth.plane = {smooth.bytes.data(), cw, ch};
      SmoothColumns(&smooth, 3);
      Stretch(&smooth);
      using_ = bars_scanner_;
      Scan(smooth.plane, Affine{ux, vx, ox, uy, vy, oy}, kPassAngled, true, out, &crop.plane);
      using_ = nullptr;
    };
    for (const Candidate& c : candidates_)
      if (!c.bars && !c.weak) readOne(c);
    for (const Candidate& c : candidates_)
      if (c.bars) readOne(c);
    for (const Candidate& c : candidates_)
      if (c.weak) readOne(c);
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
