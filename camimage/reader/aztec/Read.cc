#include "reader/aztec/Read.h"

#include <cmath>
#include <string>

#include "reader/Geometry.h"
#include "reader/aztec/Codewords.h"
#include "reader/aztec/Detector.h"
#include "reader/aztec/Layout.h"
#include "reader/common/GridSampler.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

bool Decode(const std::vector<uint8_t>& dark, const AztecMode& mode, AztecContent* content, int* corrected) {
  content->compact = mode.compact;
  content->layers = mode.layers;
  content->rune = mode.rune;
  if (mode.rune >= 0) {
    *content = AztecContent();
    content->compact = true;
    content->rune = mode.rune;
    content->bytes = std::to_string(mode.rune);
    *corrected = 0;
    return true;
  }
  BitStream bits;
  if (!AztecDataBits(dark, mode, &bits, corrected) || !DecodeAztec(bits, content)) return false;
  content->compact = mode.compact;
  content->layers = mode.layers;
  content->rune = -1;
  return true;
}

struct Line {
  double a, b, c;  // a x + b y = c, (a, b) of length 1
};

bool LineThrough(Point p, Point q, Line* l) {
  const double dx = q.x - p.x, dy = q.y - p.y, len = std::hypot(dx, dy);
  if (len < 1e-9) return false;
  l->a = -dy / len;
  l->b = dx / len;
  l->c = l->a * p.x + l->b * p.y;
  return true;
}

// The line the most of `pts` lie within `tol` of (pairs from a subsample
// tried), refitted to those; false for too few.
bool Consensus(const std::vector<Point>& pts, double tol, Line* out) {
  if (pts.size() < 6) return false;
  const size_t step = pts.size() / 24 + 1;
  size_t best = 0;
  Line line{};
  for (size_t i = 0; i < pts.size(); i += step) {
    for (size_t j = i + step; j < pts.size(); j += step) {
      Line l;
      if (!LineThrough(pts[i], pts[j], &l)) continue;
      size_t in = 0;
      for (const Point& p : pts) in += std::fabs(l.a * p.x + l.b * p.y - l.c) <= tol;
      if (in > best) best = in, line = l;
    }
  }
  if (best < pts.size() / 4 || best < 4) return false;
  double mx = 0, my = 0, n = 0;
  for (const Point& p : pts)
    if (std::fabs(line.a * p.x + line.b * p.y - line.c) <= tol) mx += p.x, my += p.y, ++n;
  mx /= n;
  my /= n;
  double sxx = 0, sxy = 0, syy = 0;
  for (const Point& p : pts) {
    if (std::fabs(line.a * p.x + line.b * p.y - line.c) > tol) continue;
    sxx += (p.x - mx) * (p.x - mx), sxy += (p.x - mx) * (p.y - my), syy += (p.y - my) * (p.y - my);
  }
  const double theta = 0.5 * std::atan2(2 * sxy, sxx - syy);
  out->a = -std::sin(theta);
  out->b = std::cos(theta);
  out->c = out->a * mx + out->b * my;
  return true;
}

bool Cross(const Line& p, const Line& q, Point* out) {
  const double det = p.a * q.b - p.b * q.a;
  if (std::fabs(det) < 1e-9) return false;
  out->x = (p.c * q.b - p.b * q.c) / det;
  out->y = (p.a * q.c - p.c * q.a) / det;
  return true;
}

// The symbol's outer corners found again from its edges: along each side,
// from the quiet zone inwards to the first dark module, and the line most
// of those meet.
bool Refit(const Plane& crop, const AztecFound& f, int size, Point corners[4]) {
  const Sampler at(crop);
  const double e = size / 2.0;
  Line side[4];
  for (int s = 0; s < 4; ++s) {
    std::vector<Point> pts;
    for (double t = -e + 1.5; t <= e - 1.5; t += 0.5) {
      // Outward from the side's line at depth d (modules, + outside).
      const auto frame = [&](double d, double* x, double* y) {
        switch (s) {
          case 0: *x = t, *y = -e - d; break;
          case 1: *x = e + d, *y = t; break;
          case 2: *x = -t, *y = e + d; break;
          default: *x = -e - d, *y = -t; break;
        }
      };
      Point last{};
      bool have = false;
      for (double d = 3.5; d >= -3; d -= 0.125) {
        double x = 0, y = 0;
        frame(d, &x, &y);
        const Point p = f.frame.Map(x, y);
        const double v = at.At(p.x, p.y);
        if (v < 0) break;
        if (v <= f.level) {
          // Something dark out in the quiet zone is not the symbol.
          if (have && d < 2.5) pts.push_back({(p.x + last.x) / 2, (p.y + last.y) / 2});
          break;
        }
        last = p;
        have = true;
      }
    }
    if (!Consensus(pts, std::max(0.8, 0.35 * f.module), &side[s])) return false;
  }
  for (int k = 0; k < 4; ++k) {
    if (!Cross(side[(k + 3) % 4], side[k], &corners[k])) return false;
    const Point want = f.frame.Map(k == 0 || k == 3 ? -e : e, k < 2 ? -e : e);
    if (std::hypot(corners[k].x - want.x, corners[k].y - want.y) > 4 * f.module) return false;
  }
  return true;
}

bool ReadAs(const Plane& crop, AztecContent* content, Point corners[4]) {
  std::vector<AztecFound> found;
  DetectAztec(crop, &found);
  std::vector<uint8_t> dark;
  for (const AztecFound& f : found) {
    const int size = f.mode.rune >= 0 ? 11 : AztecSize(f.mode.compact, f.mode.layers);
    const double e = size / 2.0;
    const Point direct[4] = {f.frame.Map(-e, -e), f.frame.Map(e, -e), f.frame.Map(e, e), f.frame.Map(-e, e)};
    Point refit[4];
    const bool refitted = f.mode.rune < 0 && Refit(crop, f, size, refit);
    for (int k = refitted ? 0 : 1; k < 2; ++k) {
      const Point* q = k == 0 ? refit : direct;
      int corrected = 0;
      if (!SampleGrid(crop, q, size, size, &dark) || !Decode(dark, f.mode, content, &corrected)) continue;
      for (int i = 0; i < 4; ++i) corners[i] = q[i];
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadAztecGrid(const std::vector<uint8_t>& dark, int size, AztecContent* content, int* corrected) {
  AztecMode mode;
  int fixed = 0;
  if (!AztecGridMode(dark, size, &mode) || !Decode(dark, mode, content, &fixed)) return false;
  if (corrected != nullptr) *corrected = fixed;
  return true;
}

bool ReadAztec(const Plane& crop, AztecContent* content, Point corners[4], bool* inverted) {
  if (inverted != nullptr) *inverted = false;
  if (crop.pixels == nullptr || crop.width < 1 || crop.height < 1) return false;
  if (ReadAs(crop, content, corners)) return true;
  std::vector<uint8_t> flipped(static_cast<size_t>(crop.width) * crop.height);
  for (size_t i = 0; i < flipped.size(); ++i) flipped[i] = static_cast<uint8_t>(255 - crop.pixels[i]);
  if (!ReadAs({flipped.data(), crop.width, crop.height}, content, corners)) return false;
  if (inverted != nullptr) *inverted = true;
  return true;
}

}  // namespace reader
}  // namespace TavoCamImgSDK
