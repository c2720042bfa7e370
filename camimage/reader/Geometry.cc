// Quads, lines and grey profiles: takes planes and points, hands on
// measurements (no allocation beyond the profiles' vectors).
#include "reader/Geometry.h"

#include <algorithm>
#include <cmath>

namespace TavoCamImgSDK {
namespace reader {

bool Contains(const Point q[4], Point p) {
  // Inside a convex quad of either winding: the same side of every edge.
  int pos = 0, neg = 0;
  for (int i = 0; i < 4; ++i) {
    const Point& a = q[i];
    const Point& b = q[(i + 1) % 4];
    const double c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    if (c > 0) ++pos;
    if (c < 0) ++neg;
  }
  return pos == 0 || neg == 0;
}

// Whether two convex quads share area: no edge of either separates them.
bool Overlap(const Point a[4], const Point b[4]) {
  for (int pass = 0; pass < 2; ++pass) {
    const Point* p = pass ? b : a;
    for (int i = 0; i < 4; ++i) {
      const double nx = -(p[(i + 1) % 4].y - p[i].y), ny = p[(i + 1) % 4].x - p[i].x;
      double amin = 1e300, amax = -1e300, bmin = 1e300, bmax = -1e300;
      for (int k = 0; k < 4; ++k) {
        const double pa = a[k].x * nx + a[k].y * ny, pb = b[k].x * nx + b[k].y * ny;
        amin = std::min(amin, pa);
        amax = std::max(amax, pa);
        bmin = std::min(bmin, pb);
        bmax = std::max(bmax, pb);
      }
      if (amax <= bmin || bmax <= amin) return false;
    }
  }
  return true;
}

Bounds BoundsOf(const Point q[4]) {
  Bounds e{q[0].x, q[0].y, q[0].x, q[0].y};
  for (int i = 1; i < 4; ++i) {
    e.x0 = std::min(e.x0, q[i].x), e.y0 = std::min(e.y0, q[i].y);
    e.x1 = std::max(e.x1, q[i].x), e.y1 = std::max(e.y1, q[i].y);
  }
  return e;
}

Point Centre(const Point q[4]) {
  return {(q[0].x + q[1].x + q[2].x + q[3].x) / 4, (q[0].y + q[1].y + q[2].y + q[3].y) / 4};
}

// The profile along u at t in [t0, t1) (unit steps), at offset `off` along v,
// each value averaged over off-1..off+1; outside the plane counts as light.
void Profile(const Plane& p, const Line& l, int t0, int t1, double off, std::vector<double>* out) {
  out->assign(static_cast<size_t>(std::max(t1 - t0, 0)), 255.0);
  for (int t = t0; t < t1; ++t) {
    double s = 0;
    int n = 0;
    for (int d = -1; d <= 1; ++d) {
      const double x = l.c.x + t * l.u.x + (off + d) * l.v.x, y = l.c.y + t * l.u.y + (off + d) * l.v.y;
      const double value = Sample(p, x, y);
      if (value >= 0) {
        s += value;
        ++n;
      }
    }
    if (n) (*out)[static_cast<size_t>(t - t0)] = s / n;
  }
}

// The gradient direction (radians, modulo pi) around c within radius r.
double GradientAngle(const Plane& p, Point c, double r) {
  const int x0 = std::max(1, static_cast<int>(c.x - r)), x1 = std::min(p.width - 1, static_cast<int>(c.x + r));
  const int y0 = std::max(1, static_cast<int>(c.y - r)), y1 = std::min(p.height - 1, static_cast<int>(c.y + r));
  const int step = std::max(1, static_cast<int>(r / 40));
  double xx = 0, yy = 0, xy = 0;
  for (int y = y0; y < y1; y += step) {
    const uint8_t* row = p.pixels + static_cast<size_t>(y) * p.width;
    for (int x = x0; x < x1; x += step) {
      const double gx = row[x + 1] - row[x - 1], gy = row[x + p.width] - row[x - p.width];
      xx += gx * gx;
      yy += gy * gy;
      xy += gx * gy;
    }
  }
  return 0.5 * std::atan2(2 * xy, xx - yy);
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  if (n < 2) return 0;
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= n;
  mb /= n;
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// A 1D box lengthened by `f` of its length at both ends: pieces of one code
// (its halves, or what two passes measured) then overlap, while codes side
// by side keep their quiet zones (ten modules and more) between them.
void Lengthen(const Point q[4], double f, Point out[4]) {
  const double ux = (q[1].x - q[0].x) * f, uy = (q[1].y - q[0].y) * f;
  out[0] = {q[0].x - ux, q[0].y - uy};
  out[1] = {q[1].x + ux, q[1].y + uy};
  out[2] = {q[2].x + ux, q[2].y + uy};
  out[3] = {q[3].x - ux, q[3].y - uy};
}

double Length(const Point q[4]) { return std::hypot(q[1].x - q[0].x, q[1].y - q[0].y); }
double Height(const Point q[4]) { return std::hypot(q[3].x - q[0].x, q[3].y - q[0].y); }

// The gradient tensor's angle is off by a few degrees on thin bars (it leans
// to the diagonals): keep the angle within 8 degrees whose profiles across
// the bars at `off` above and below c agree best, over `half` each side.
double RefineAngle(const Plane& plane, Point c, double angle, double half, double off) {
  Line l;
  l.c = c;
  std::vector<double> above, below;
  double best = -2, bestAngle = angle;
  for (int k = -16; k <= 16; ++k) {
    const double a = angle + k * 0.5 * kPi / 180;
    l.u = {std::cos(a), std::sin(a)};
    l.v = {-l.u.y, l.u.x};
    Profile(plane, l, -static_cast<int>(half), static_cast<int>(half), -off, &above);
    Profile(plane, l, -static_cast<int>(half), static_cast<int>(half), off, &below);
    const double r = Correlation(above, below);
    if (r > best) {
      best = r;
      bestAngle = a;
    }
  }
  return bestAngle;
}

// Grown by `d` pixels on every side (for a quad of either winding).
bool ContainsNear(const Point q[4], Point p, double d) {
  const Point c = Centre(q);
  Point g[4];
  for (int i = 0; i < 4; ++i) {
    const double dx = q[i].x - c.x, dy = q[i].y - c.y, n = std::hypot(dx, dy);
    g[i] = n > 0 ? Point{q[i].x + dx / n * d * 1.5, q[i].y + dy / n * d * 1.5} : q[i];
  }
  return Contains(g, p);
}

}  // namespace reader
}  // namespace TavoCamImgSDK
