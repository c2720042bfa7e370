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

// The edge among `pts` (found inwards from outside, so some lie a module
// or more in, where the outer modules are light): of the lines through pairs
// of a subsample with points within `tol` along most of the side, the one
// with the fewest points beyond it (away from `centre`) of those at least
// half as many points lie near as the best one; refitted to those.
bool Consensus(const std::vector<Point>& pts, Point centre, double tol, Line* out) {
  if (pts.size() < 6) return false;
  const size_t step = pts.size() / 24 + 1;
  struct Try {
    Line l;
    size_t in, beyond;
  };
  std::vector<Try> tries;
  size_t best = 0;
  for (size_t i = 0; i < pts.size(); i += step) {
    for (size_t j = i + step; j < pts.size(); j += step) {
      Line l;
      if (!LineThrough(pts[i], pts[j], &l)) continue;
      size_t in = 0;
      unsigned spread = 0;  // which eighths of the side hold inliers
      for (size_t k = 0; k < pts.size(); ++k) {
        if (std::fabs(l.a * pts[k].x + l.b * pts[k].y - l.c) > tol) continue;
        ++in;
        spread |= 1u << (k * 8 / pts.size());
      }
      // A line across two rows' runs of points gathers some too, but only
      // from a stretch of the side.
      int eighths = 0;
      for (unsigned b = spread; b != 0; b &= b - 1) ++eighths;
      if (eighths < 5) continue;
      // Points beyond it: none for the edge itself.
      const double inside = l.a * centre.x + l.b * centre.y - l.c;
      size_t beyond = 0;
      for (const Point& p : pts) {
        const double d = l.a * p.x + l.b * p.y - l.c;
        beyond += std::fabs(d) > tol && (d > 0) != (inside > 0);
      }
      tries.push_back({l, in, beyond});
      best = std::max(best, in);
    }
  }
  if (best < pts.size() / 5 || best < 6) return false;
  const Try* pick = nullptr;
  for (const Try& t : tries)
    if (2 * t.in >= best &&
        (pick == nullptr || t.beyond < pick->beyond || (t.beyond == pick->beyond && t.in > pick->in)))
      pick = &t;
  const Line line = pick->l;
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
bool Refit(const Plane& crop, const Homography& frame, double level, double module, int size, Point corners[4]) {
  const Sampler at(crop);
  const double e = size / 2.0;
  Line side[4];
  for (int s = 0; s < 4; ++s) {
    std::vector<Point> pts;
    for (double t = -e + 1.5; t <= e - 1.5; t += 0.5) {
      // Outward from the side's line at depth d (modules, + outside).
      const auto outward = [&](double d, double* x, double* y) {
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
        outward(d, &x, &y);
        const Point p = frame.Map(x, y);
        const double v = at.At(p.x, p.y);
        if (v < 0) break;
        if (v <= level) {
          // Something dark out in the quiet zone is not the symbol.
          if (have && d < 2.5) pts.push_back({(p.x + last.x) / 2, (p.y + last.y) / 2});
          break;
        }
        last = p;
        have = true;
      }
    }
    if (!Consensus(pts, frame.Map(0, 0), std::max(0.8, 0.3 * module), &side[s])) return false;
  }
  for (int k = 0; k < 4; ++k) {
    if (!Cross(side[(k + 3) % 4], side[k], &corners[k])) return false;
    const Point want = frame.Map(k == 0 || k == 3 ? -e : e, k < 2 ? -e : e);
    if (std::hypot(corners[k].x - want.x, corners[k].y - want.y) > 4 * module) return false;
  }
  return true;
}

// The symbol's outer corners at half-side e (modules) as the ring's
// parallelogram puts them: the start for the edges, where the projective
// map from so small a quad would send the far corners astray.
Homography Affine(const AztecFound& f, double e) {
  const Point* r = f.ring;
  const double k = 4 * f.ring_half;
  const Point c{(r[0].x + r[1].x + r[2].x + r[3].x) / 4, (r[0].y + r[1].y + r[2].y + r[3].y) / 4};
  const Point ax{(r[1].x - r[0].x + r[2].x - r[3].x) / k, (r[1].y - r[0].y + r[2].y - r[3].y) / k};
  const Point ay{(r[3].x - r[0].x + r[2].x - r[1].x) / k, (r[3].y - r[0].y + r[2].y - r[1].y) / k};
  const Point from[4] = {{-e, -e}, {e, -e}, {e, e}, {-e, e}};
  Point to[4];
  for (int i = 0; i < 4; ++i)
    to[i] = {c.x + from[i].x * ax.x + from[i].y * ay.x, c.y + from[i].x * ax.y + from[i].y * ay.y};
  return Homography::Between(from, to);
}

// The symbol's outline, for a guess too far off for Refit's window (a
// large symbol at a slant): rays from the middle towards the middle four
// fifths of each side as `guess` puts it, each walked in from a third past
// that side to the first dark pixel.
bool Outline(const Plane& crop, const Homography& guess, double level, double module, int size, Point corners[4]) {
  const Sampler at(crop);
  const double e = size / 2.0;
  const Point c = guess.Map(0, 0);
  const double step = 0.5;
  Line side[4];
  for (int s = 0; s < 4; ++s) {
    std::vector<Point> pts;
    for (int k = 0; k <= 48; ++k) {
      const double t = (k / 24.0 - 1) * 0.8 * e;
      const Point p = guess.Map(s == 0 ? t : s == 1 ? e : s == 2 ? -t : -e, s == 0 ? -e : s == 1 ? t : s == 2 ? e : -t);
      const double len = std::hypot(p.x - c.x, p.y - c.y);
      if (len < 1) continue;
      const double dx = (p.x - c.x) / len, dy = (p.y - c.y) / len;
      bool outside = false;
      for (double d = 1.35 * len; d >= len / 2; d -= step) {
        const double v = at.At(c.x + d * dx, c.y + d * dy);
        if (v < 0) continue;  // off the crop yet
        if (v > level) {
          outside = true;
          continue;
        }
        if (outside) pts.push_back({c.x + (d + step / 2) * dx, c.y + (d + step / 2) * dy});
        break;
      }
    }
    if (!Consensus(pts, c, std::max(0.8, 0.3 * module), &side[s])) return false;
  }
  for (int k = 0; k < 4; ++k)
    if (!Cross(side[(k + 3) % 4], side[k], &corners[k])) return false;
  return true;
}

bool ReadAs(const Plane& crop, AztecContent* content, Point corners[4]) {
  std::vector<AztecFound> found;
  DetectAztec(crop, &found);
  std::vector<uint8_t> dark;
  for (const AztecFound& f : found) {
    const int size = f.mode.rune >= 0 ? 11 : AztecSize(f.mode.compact, f.mode.layers);
    const double e = size / 2.0;
    const Point from[4] = {{-e, -e}, {e, -e}, {e, e}, {-e, e}};
    Point tries[3][4];
    int n = 0;
    // The edges found from the parallelogram's guess, and from the outline
    // the rays find; each again from there (the second pass starts within
    // a module of them).
    const auto refined = [&](const Point start[4]) {
      const Homography first = Homography::Between(from, start);
      Point once[4];
      if (!first.Valid() || !Refit(crop, first, f.level, f.module, size, once)) return;
      const Homography better = Homography::Between(from, once);
      if (!better.Valid() || !Refit(crop, better, f.level, f.module, size, tries[n]))
        for (int i = 0; i < 4; ++i) tries[n][i] = once[i];
      ++n;
    };
    const Homography affine = Affine(f, e);
    Point start[4];
    for (int i = 0; i < 4; ++i) start[i] = affine.Map(from[i].x, from[i].y);
    if (f.mode.rune < 0) refined(start);
    if (f.mode.rune < 0 && Outline(crop, affine, f.level, f.module, size, start)) refined(start);
    for (int i = 0; i < 4; ++i) tries[n][i] = f.frame.Map(from[i].x, from[i].y);
    ++n;
    for (int k = 0; k < n; ++k) {
      const Point* q = tries[k];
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

bool ReadAztec(const Plane& crop, AztecContent* content, Point corners[4], bool* inverted, bool both) {
  if (inverted != nullptr) *inverted = false;
  if (crop.pixels == nullptr || crop.width < 1 || crop.height < 1) return false;
  if (ReadAs(crop, content, corners)) return true;
  if (!both) return false;
  std::vector<uint8_t> flipped;
  InvertInto(crop, &flipped);
  if (!ReadAs({flipped.data(), crop.width, crop.height}, content, corners)) return false;
  if (inverted != nullptr) *inverted = true;
  return true;
}

}  // namespace reader
}  // namespace TavoCamImgSDK
