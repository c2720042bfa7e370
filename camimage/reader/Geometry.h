// Quads, lines and grey profiles in a plane's pixel coordinates: what the
// 1D box measurement, the result merging and the region census share.
// Internal.
#pragma once

#include <algorithm>
#include <vector>

#include "reader/ReaderEngine.h"

namespace TavoCamImgSDK {
namespace reader {

constexpr double kPi = 3.14159265358979323846;

// Inside a convex quad of either winding.
bool Contains(const Point q[4], Point p);
// Inside `q` grown by `d` pixels on every side.
bool ContainsNear(const Point q[4], Point p, double d);
// Whether two convex quads share area.
bool Overlap(const Point a[4], const Point b[4]);
Point Centre(const Point q[4]);
// The axis-aligned extent of a quad.
struct Bounds {
  double x0, y0, x1, y1;
};
Bounds BoundsOf(const Point q[4]);
// Top edge and left edge lengths.
double Length(const Point q[4]);
double Height(const Point q[4]);
// A 1D box lengthened by `f` of its length at both ends.
void Lengthen(const Point q[4], double f, Point out[4]);

// Bilinear samples of one plane, what they look up about it worked out
// once (for loops that sample a line).
class Sampler {
 public:
  explicit Sampler(const Plane& p)
      : pixels_(p.pixels),
        width_(p.width),
        xmax_(p.width - 2 < 0 ? 0 : p.width - 2),
        ymax_(p.height - 2 < 0 ? 0 : p.height - 2),
        dx_(p.width > 1 ? 1 : 0),
        dy_(p.height > 1 ? static_cast<size_t>(p.width) : 0),
        right_(p.width - 1),
        bottom_(p.height - 1) {}
  // At (x, y); -1 outside the plane.
  double At(double x, double y) const {
    if (!(x >= 0 && y >= 0 && x <= right_ && y <= bottom_)) return -1;
    const int xi = std::min(static_cast<int>(x), xmax_), yi = std::min(static_cast<int>(y), ymax_);
    const double fx = std::min(x - xi, 1.0), fy = std::min(y - yi, 1.0);
    const uint8_t* r0 = pixels_ + static_cast<size_t>(yi) * width_ + xi;
    const uint8_t* r1 = r0 + dy_;
    const double top = r0[0] + fx * (r0[dx_] - r0[0]);
    const double bottom = r1[0] + fx * (r1[dx_] - r1[0]);
    return top + fy * (bottom - top);
  }

 private:
  const uint8_t* pixels_;
  int width_, xmax_, ymax_, dx_;
  size_t dy_;
  double right_, bottom_;
};

// Bilinear sample at (x, y); -1 outside the plane.
inline double Sample(const Plane& p, double x, double y) { return Sampler(p).At(x, y); }

// A line across the bars: centre c, unit step u along the line, v across it.
struct Line {
  Point c, u, v;
};
// The profile along u at t in [t0, t1) at offset `off` along v, each value
// averaged over three rows; outside the plane counts as light.
void Profile(const Plane& p, const Line& l, int t0, int t1, double off, std::vector<double>* out);
double Correlation(const std::vector<double>& a, const std::vector<double>& b);
// The gradient direction (radians, modulo pi) around c within radius r.
double GradientAngle(const Plane& p, Point c, double r);
// `angle` refined within 8 degrees by how well profiles above and below c
// agree.
double RefineAngle(const Plane& plane, Point c, double angle, double half, double off);

}  // namespace reader
}  // namespace TavoCamImgSDK
