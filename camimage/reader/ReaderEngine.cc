// The reader's passes, cheap ones first. zbar reads every plane; what changes
// from pass to pass is the plane it is given:
//   reduced    a halved copy of a large picture (most codes in a 12 MP photo
//              read there at a quarter of the cost);
//   plain      the picture as it is;
//   halved     a halved copy of a smaller picture: noise averages out;
//   sharpened  unsharp masking, for blur;
//   inverted   255 - p, for light codes on a dark ground;
//   thresholded each pixel black or white against the mean of its
//              neighbourhood: low contrast, uneven light, dark and soft
//              codes;
//   angled     bar-like regions (a cheap gradient census proposes them) cut
//              out at their own scale and turned so the bars stand upright,
//              smoothed along the bars: 1D codes at angles zbar's row and
//              column scan lines cannot cross whole;
//   zoom       busy regions cut out and enlarged: small QR modules.
// Passes after the plain one accept a 1D code only when zbar read it on at
// least two scan lines and on a sixth of the lines across its bars, which
// keeps texture and misreads of resampled bars out.
#include "reader/ReaderEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "kernels/ReaderRows.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The thresholded pass: the window's radius, and how far below its mean a
// pixel must be to count as dark (flat areas stay light, not noise).
constexpr int kThresholdRadius = 16;
constexpr int kThresholdOffset = 4;

// Pictures above this many pixels are read first on a halved copy.
constexpr size_t kLargePixels = 5000000;

// Owned scratch plane.
struct Buffer {
  std::vector<uint8_t> bytes;
  Plane plane;
  void Resize(int w, int h) {
    bytes.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    plane = {bytes.data(), w, h};
  }
};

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

Point Centre(const Point q[4]) {
  return {(q[0].x + q[1].x + q[2].x + q[3].x) / 4, (q[0].y + q[1].y + q[2].y + q[3].y) / 4};
}

// Bilinear sample at (x, y); -1 outside the plane.
double Sample(const Plane& p, double x, double y) {
  if (!(x >= 0 && y >= 0 && x <= p.width - 1 && y <= p.height - 1)) return -1;
  const int xi = std::min(static_cast<int>(x), p.width - 2 < 0 ? 0 : p.width - 2);
  const int yi = std::min(static_cast<int>(y), p.height - 2 < 0 ? 0 : p.height - 2);
  const double fx = std::min(x - xi, 1.0), fy = std::min(y - yi, 1.0);
  const uint8_t* r0 = p.pixels + static_cast<size_t>(yi) * p.width + xi;
  const uint8_t* r1 = p.height > 1 ? r0 + p.width : r0;
  const int dx = p.width > 1 ? 1 : 0;
  const double top = r0[0] + fx * (r0[dx] - r0[0]);
  const double bottom = r1[0] + fx * (r1[dx] - r1[0]);
  return top + fy * (bottom - top);
}

// A line across the bars: centre c, unit step u along the line, v across it.
struct Line {
  Point c, u, v;
};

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

}  // namespace

const SymbologyDefault kDefaultSymbologies[] = {
    {ZBAR_QRCODE, 1}, {ZBAR_EAN13, 13}, {ZBAR_EAN8, 8}, {ZBAR_CODE128, 3}, {ZBAR_CODE39, 3}, {ZBAR_CODE93, 3},
};
const size_t kDefaultSymbologyCount = sizeof kDefaultSymbologies / sizeof kDefaultSymbologies[0];

const char* PassName(int pass) {
  static const char* const names[kPassCount] = {"reduced", "plain", "inverted", "thresholded",
                                                "angled",  "zoom",  "halved",   "sharpened"};
  return pass >= 0 && pass < kPassCount ? names[pass] : "?";
}

Affine Affine::After(const Affine& in) const {
  Affine r;
  r.a = a * in.a + b * in.d;
  r.b = a * in.b + b * in.e;
  r.c = a * in.c + b * in.f + c;
  r.d = d * in.a + e * in.d;
  r.e = d * in.b + e * in.e;
  r.f = d * in.c + e * in.f + f;
  return r;
}

namespace {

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

// Whether bars run all the way between two boxes' centres: rows across the
// bars keep at least half the contrast of the row through `a`'s centre. Two
// strips of one code measured short (perspective) have bars between them;
// stacked labels have paper.
bool BarsBetween(const Plane& p, const Point a[4], const Point b[4]) {
  const Point ca = Centre(a), cb = Centre(b);
  const double len = std::min(Length(a), Length(b));
  if (len < 4) return false;
  Line l;
  l.u = {(a[1].x - a[0].x) / Length(a), (a[1].y - a[0].y) / Length(a)};
  l.v = {-l.u.y, l.u.x};
  std::vector<double> prof;
  const auto contrast = [&](Point c) {
    l.c = c;
    Profile(p, l, -static_cast<int>(len / 2), static_cast<int>(len / 2), 0, &prof);
    const auto mm = std::minmax_element(prof.begin(), prof.end());
    return prof.empty() ? 0.0 : *mm.second - *mm.first;
  };
  const double ref = contrast(ca);
  if (ref < 8) return false;
  const double d = std::hypot(cb.x - ca.x, cb.y - ca.y);
  const int steps = std::max(1, static_cast<int>(d / 2));
  for (int i = 1; i < steps; ++i) {
    const double s = static_cast<double>(i) / steps;
    if (contrast({ca.x + s * (cb.x - ca.x), ca.y + s * (cb.y - ca.y)}) < 0.5 * ref) return false;
  }
  return true;
}

bool SameCode(const Point a[4], const Point b[4], bool bars, const Plane* plane = nullptr) {
  if (Overlap(a, b) || Contains(a, Centre(b)) || Contains(b, Centre(a))) return true;
  if (!bars) return false;
  Point la[4], lb[4];
  Lengthen(a, 0.05, la);
  Lengthen(b, 0.05, lb);
  if (Overlap(la, lb)) return true;
  // Two reads of one code whose boxes came out differently (one of them
  // short, or only the points' extent): centres on one line along the bars'
  // reading direction, within most of a code's length. Labels side by side
  // lie a length and their quiet zones apart; stacked ones a height apart.
  const Point ca = Centre(a), cb = Centre(b);
  const Point* l = Length(a) >= Length(b) ? a : b;
  const double len = Length(l), h = std::max(Height(a), Height(b));
  if (len <= 0) return false;
  const double ux = (l[1].x - l[0].x) / len, uy = (l[1].y - l[0].y) / len;
  const double dx = cb.x - ca.x, dy = cb.y - ca.y;
  const double along = std::fabs(dx * ux + dy * uy), across = std::fabs(-dx * uy + dy * ux);
  if (along >= 0.75 * len) return false;
  return across < 0.5 * h + 2 || (plane != nullptr && BarsBetween(*plane, a, b));
}

// Of two boxes of one code, the clearly longer one (the other is a piece of
// it); the first when they are about as long.
void KeepLonger(Point a[4], const Point b[4]) {
  if (Length(b) > 1.15 * Length(a))
    for (int i = 0; i < 4; ++i) a[i] = b[i];
}

}  // namespace

void AddUnique(std::vector<Found>* all, const Found& f, const Plane* input) {
  const bool bars = f.type != ZBAR_QRCODE;
  for (Found& g : *all) {
    if (g.type != f.type) continue;
    // A 1D box that could not be measured says too little about where the
    // code is: the same payload is the same code, and the measured box wins.
    if (bars && g.bytes == f.bytes && (!g.measured || !f.measured)) {
      if (!g.measured && f.measured) {
        for (int i = 0; i < 4; ++i) g.quad[i] = f.quad[i];
        g.measured = true;
      }
      return;
    }
    if (!SameCode(g.quad, f.quad, bars, input)) continue;
    // One place holds one code: another payload of the same symbology read
    // there by a later pass is a misread.
    if (g.bytes != f.bytes) {
      if (bars) return;
      continue;
    }
    // Pieces of one code measured apart: keep the box over both.
    if (bars) KeepLonger(g.quad, f.quad);
    return;
  }
  all->push_back(f);
}

namespace {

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

// The bars' box around `c` (on the code): the reading direction from the
// gradients, then the dark runs along the line through c chained outwards
// while the gaps stay bar-like, then the height over which the bars match
// that line. `span` is about the code's length. From the centre, the gap
// that ends the code is one well above the widest space in the middle; from
// an edge (a scan line's end), one above five and a half narrow bars.
bool Measure(const Plane& plane, Point c, double span, zbar_orientation_t orientation, bool fromCentre, Point quad[4]) {
  const double angle = RefineAngle(plane, c, GradientAngle(plane, c, std::max(4.0, std::min(span / 4, 48.0))),
                                   std::min(span / 3, 150.0), std::min(std::max(2.0, span / 10), 12.0));
  Line l;
  l.c = c;
  l.u = {std::cos(angle), std::sin(angle)};
  Point read = {1, 0};
  switch (orientation) {
    case ZBAR_ORIENT_DOWN: read = {-1, 0}; break;
    case ZBAR_ORIENT_RIGHT: read = {0, 1}; break;
    case ZBAR_ORIENT_LEFT: read = {0, -1}; break;
    default: break;
  }
  if (l.u.x * read.x + l.u.y * read.y < 0) l.u = {-l.u.x, -l.u.y};
  l.v = {-l.u.y, l.u.x};  // down, as the code reads
  const int reach = static_cast<int>(std::ceil((fromCentre ? 1.0 : 1.2) * span + 4));
  std::vector<double> prof;
  Profile(plane, l, -reach, reach, 0, &prof);
  const int inner = fromCentre ? static_cast<int>(span / 4) : static_cast<int>(std::min(span / 4, 40.0));
  double lo = 255, hi = 0;
  for (int t = -inner; t <= inner; ++t) {
    lo = std::min(lo, prof[static_cast<size_t>(t + reach)]);
    hi = std::max(hi, prof[static_cast<size_t>(t + reach)]);
  }
  if (hi - lo < 8) return false;
  const double level = (lo + hi) / 2;
  std::vector<std::pair<int, int>> runs;  // dark runs [s, e) in t
  for (size_t i = 0; i < prof.size();) {
    if (prof[i] < level) {
      size_t e = i;
      while (e < prof.size() && prof[e] < level) ++e;
      runs.push_back({static_cast<int>(i) - reach, static_cast<int>(e) - reach});
      i = e;
    } else {
      ++i;
    }
  }
  if (runs.empty()) return false;
  // Inside a code no space is wider than four modules, and a bar starts
  // every 2.6 to 3.7 modules on average (EAN, Code 128, 39, 93); two codes'
  // quiet zones leave 14 modules and more between their bars. A space over
  // three times the median bar pitch therefore always ends a code (noise
  // that splits bars shortens the pitch: three, not two).
  std::vector<int> pitch;
  for (size_t k = 1; k < runs.size(); ++k) {
    if (runs[k].first < -inner || runs[k - 1].second > inner) continue;
    pitch.push_back(runs[k].first - runs[k - 1].first);
  }
  if (pitch.size() < 4) return false;
  std::nth_element(pitch.begin(), pitch.begin() + static_cast<std::ptrdiff_t>(pitch.size() / 2), pitch.end());
  const int median = pitch[pitch.size() / 2], quiet = 3 * median + 1;
  size_t mid = runs.size();
  int limit = 0;
  if (fromCentre) {
    int widest = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
      if (runs[k].first < -inner || runs[k].second > inner) continue;
      if (mid == runs.size()) mid = k;
      if (k + 1 < runs.size() && runs[k + 1].first <= inner) {
        const int gap = runs[k + 1].first - runs[k].second;
        if (gap < 2 * median) widest = std::max(widest, gap);
      }
    }
    // Perspective widens the far end's spaces past the middle's widest; up
    // to twice the pitch is still no quiet zone.
    limit = std::min(std::max(static_cast<int>(widest * 1.6), 2 * median) + 1, quiet);
    if (widest == 0) return false;
  } else {
    // The run nearest the seed, and the narrowest of the runs around it; a
    // narrow bar can measure one pixel at two pixels a module, so the gap
    // that ends the code is at least twice the pitch.
    int nearest = 1 << 30;
    for (size_t k = 0; k < runs.size(); ++k) {
      const int d = runs[k].second <= 0 ? -runs[k].second : std::max(runs[k].first, 0);
      if (d < nearest) {
        nearest = d;
        mid = k;
      }
    }
    int narrow = 1 << 30;
    for (size_t k = mid >= 4 ? mid - 4 : 0; k < std::min(runs.size(), mid + 5); ++k)
      narrow = std::min(narrow, runs[k].second - runs[k].first);
    limit = std::min(static_cast<int>(std::max(5.5 * narrow, 2.0 * median)) + 1, quiet);
  }
  if (mid == runs.size()) return false;
  size_t first = mid, last = mid;
  while (first > 0 && runs[first].first - runs[first - 1].second <= limit) --first;
  while (last + 1 < runs.size() && runs[last + 1].first - runs[last].second <= limit) ++last;
  const int t0 = runs[first].first, t1 = runs[last].second;
  if (last - first < 11) return false;  // every code read has a dozen bars and more
  // Bar height: offsets whose profile still matches the line's.
  std::vector<double> centre, other;
  Profile(plane, l, t0, t1, 0, &centre);
  const int most = 4 * (t1 - t0) + 8;
  // A row or two that does not match (a speck, a crease) does not end the
  // bars; three in a row do.
  int top = 0, bottom = 0;
  for (int v = -1, misses = 0; v > -most && misses < 3; --v) {
    Profile(plane, l, t0, t1, v, &other);
    if (Correlation(centre, other) >= 0.5) {
      top = v;
      misses = 0;
    } else {
      ++misses;
    }
  }
  for (int v = 1, misses = 0; v < most && misses < 3; ++v) {
    Profile(plane, l, t0, t1, v, &other);
    if (Correlation(centre, other) >= 0.5) {
      bottom = v;
      misses = 0;
    } else {
      ++misses;
    }
  }
  // Each profile averages three rows, so the row just past a bar's end still
  // matches (a third of the contrast correlates as well): one row less.
  top = std::min(top + 1, 0);
  bottom = std::max(bottom - 1, 0);
  const double v0 = top - 0.5, v1 = bottom + 0.5;
  const auto at = [&](double t, double v) { return Point{c.x + t * l.u.x + v * l.v.x, c.y + t * l.u.y + v * l.v.y}; };
  quad[0] = at(t0 - 0.5, v0);
  quad[1] = at(t1 - 0.5, v0);
  quad[2] = at(t1 - 0.5, v1);
  quad[3] = at(t0 - 0.5, v1);
  return true;
}

// The points' extent, read left to right, and its diagonal.
double Extent(const std::vector<Point>& points, Point quad[4], Point* centre) {
  double x0 = 1e18, x1 = -1e18, y0 = 1e18, y1 = -1e18;
  Point c;
  for (const Point& p : points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
    c.x += p.x / points.size();
    c.y += p.y / points.size();
  }
  quad[0] = {x0, y0};
  quad[1] = {x1, y0};
  quad[2] = {x1, y1};
  quad[3] = {x0, y1};
  *centre = c;
  return std::hypot(x1 - x0, y1 - y0);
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

}  // namespace

std::vector<Box> BarBoxes(const Plane& plane, const std::vector<Point>& points, zbar_orientation_t orientation) {
  std::vector<Box> boxes;
  Box whole;
  Point c;
  const double span = Extent(points, whole.quad, &c);
  if (points.empty()) return boxes;
  // One code: measured from the points' centre, and holding them.
  if (span >= 8 && Measure(plane, c, span, orientation, true, whole.quad)) {
    // Perspective shortens the measured height: the points may lie a little
    // above or below it.
    Point grown[4];
    Lengthen(whole.quad, 0.05, grown);
    for (int i = 0; i < 2; ++i) {
      const Point& top = grown[i];
      Point& bottom = grown[3 - i];
      const double dx = (bottom.x - top.x) * 0.5, dy = (bottom.y - top.y) * 0.5;
      grown[i] = {top.x - dx, top.y - dy};
      bottom = {bottom.x + dx, bottom.y + dy};
    }
    size_t inside = 0;
    for (const Point& p : points) inside += ContainsNear(grown, p, 3);
    if (inside * 20 >= points.size() * 17) {
      whole.measured = true;
      boxes.push_back(whole);
      return boxes;
    }
  }
  // zbar joins the same code read on several labels into one symbol. Its
  // points line the ends of the scan lines that read it: chains of points
  // within 4 pixels of each other, each measured from its middle. Points are
  // bucketed in 4-pixel cells, so chaining costs n log n for any number of
  // labels.
  const std::vector<Point>& pts = points;
  constexpr int64_t kRow = int64_t{1} << 32;  // cell rows apart in a key; columns stay below it
  const auto cellOf = [](const Point& p) {
    return static_cast<int64_t>(std::floor(p.y / 4)) * kRow + static_cast<int64_t>(std::floor(p.x / 4) + (1 << 30));
  };
  std::vector<std::pair<int64_t, size_t>> byCell(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) byCell[i] = {cellOf(pts[i]), i};
  std::sort(byCell.begin(), byCell.end());
  std::vector<int> chain(pts.size(), -1);
  int chains = 0;
  std::vector<size_t> stack;
  for (size_t i = 0; i < pts.size(); ++i) {
    if (chain[i] >= 0) continue;
    chain[i] = chains;
    stack.assign(1, i);
    while (!stack.empty()) {
      const size_t k = stack.back();
      stack.pop_back();
      const int64_t home = cellOf(pts[k]);
      for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
          const int64_t key = home + dy * kRow + dx;
          auto it = std::lower_bound(byCell.begin(), byCell.end(), std::make_pair(key, size_t{0}));
          for (; it != byCell.end() && it->first == key; ++it) {
            const size_t j = it->second;
            if (chain[j] < 0 && std::fabs(pts[j].x - pts[k].x) <= 4 && std::fabs(pts[j].y - pts[k].y) <= 4) {
              chain[j] = chains;
              stack.push_back(j);
            }
          }
        }
      }
    }
    ++chains;
  }
  std::vector<Point> mids(static_cast<size_t>(chains));
  std::vector<int> sizes(static_cast<size_t>(chains), 0);
  for (size_t i = 0; i < pts.size(); ++i) {
    Point& m = mids[static_cast<size_t>(chain[i])];
    m.x += pts[i].x;
    m.y += pts[i].y;
    ++sizes[static_cast<size_t>(chain[i])];
  }
  for (int k = 0; k < chains; ++k) {
    const int n = sizes[static_cast<size_t>(k)];
    if (n < 2) continue;
    const Point mid = {mids[static_cast<size_t>(k)].x / n, mids[static_cast<size_t>(k)].y / n};
    bool seen = false;
    for (const Box& o : boxes) seen = seen || ContainsNear(o.quad, mid, 3);
    if (seen) continue;
    Box b;
    if (!Measure(plane, mid, span, orientation, false, b.quad)) continue;
    b.measured = true;
    seen = false;
    for (Box& o : boxes) {
      if (SameCode(o.quad, b.quad, true, &plane)) {
        KeepLonger(o.quad, b.quad);
        seen = true;
        break;
      }
    }
    if (!seen) boxes.push_back(b);
  }
  if (boxes.empty()) {
    Extent(points, whole.quad, &c);
    boxes.push_back(whole);
  }
  return boxes;
}

namespace {

// The modules across a 1D code's bars for its payload: exact for EAN, the
// most its length allows for the others (Code 128 in code set B).
double ModulesAcross(const Found& f) {
  const double n = static_cast<double>(f.bytes.size());
  switch (f.type) {
    case ZBAR_EAN13: return 95;
    case ZBAR_EAN8: return 67;
    case ZBAR_CODE128: return 11 * (n + 3) + 2;
    case ZBAR_CODE39: return 16 * (n + 2) - 1;
    case ZBAR_CODE93: return 9 * (n + 4) + 1;
    default: return 0;
  }
}

// Short 1D codes (below four characters) are read out of texture and text
// more easily than long ones: accepted only from the picture itself, its
// halved or sharpened copy (not from inverted, thresholded or resampled
// pixels), on three scan lines and more, with light quiet zones of eight
// modules at both ends of every box.
bool IsShort(const Found& f) {
  return (f.type == ZBAR_CODE128 || f.type == ZBAR_CODE39 || f.type == ZBAR_CODE93) && f.bytes.size() < 4;
}

// Whether the plane is light for `reach` pixels beyond both ends of the bars'
// box `q` (plane coordinates), along three lines across its height: lighter
// than halfway between the bars' darkest and lightest.
bool QuietEnds(const Plane& p, const Point q[4], double reach) {
  const double len = Length(q);
  if (len < 4 || reach < 2) return false;
  const Point u = {(q[1].x - q[0].x) / len, (q[1].y - q[0].y) / len};
  const int n = static_cast<int>(len);
  for (double h : {0.25, 0.5, 0.75}) {
    const Point a = {q[0].x + h * (q[3].x - q[0].x), q[0].y + h * (q[3].y - q[0].y)};
    double lo = 255, hi = 0;
    for (int t = 0; t <= n; ++t) {
      const double v = Sample(p, a.x + t * u.x, a.y + t * u.y);
      if (v < 0) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    const double level = (lo + hi) / 2;
    if (hi - lo < 8) return false;
    for (int t = 2; t <= static_cast<int>(reach); ++t) {
      const double before = Sample(p, a.x - t * u.x, a.y - t * u.y);
      const double after = Sample(p, a.x + (len + t) * u.x, a.y + (len + t) * u.y);
      if (before < level || after < level) return false;  // dark, or off the plane
    }
  }
  return true;
}

}  // namespace

Engine::Engine() {
  scanner_ = zbar_image_scanner_create();
  if (scanner_ == nullptr) return;
  zbar_image_scanner_set_config(scanner_, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  for (size_t i = 0; i < kDefaultSymbologyCount; ++i) {
    const SymbologyDefault& s = kDefaultSymbologies[i];
    zbar_image_scanner_set_config(scanner_, s.type, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(scanner_, s.type, ZBAR_CFG_MIN_LEN, s.minLength);
  }
  // The payload's own bytes, not a guess at their character set.
  zbar_image_scanner_set_config(scanner_, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
  zbar_image_scanner_set_config(scanner_, ZBAR_NONE, ZBAR_CFG_POSITION, 1);
}

Engine::~Engine() {
  if (scanner_ != nullptr) zbar_image_scanner_destroy(scanner_);
}

void Engine::Scan(const Plane& plane, const Affine& toInput, int pass, bool strict, std::vector<Found>* out,
                  const Plane* measure) {
  if (plane.width < 1 || plane.height < 1) return;
  zbar_image_t* image = zbar_image_create();
  if (image == nullptr) throw std::bad_alloc();
  std::unique_ptr<zbar_image_t, void (*)(zbar_image_t*)> hold(image, zbar_image_destroy);
  zbar_image_set_format(image, 0x30303859);  // Y800
  zbar_image_set_size(image, static_cast<unsigned>(plane.width), static_cast<unsigned>(plane.height));
  zbar_image_set_data(image, plane.pixels, static_cast<unsigned long>(plane.width) * plane.height, nullptr);
  if (zbar_scan_image(scanner_, image) <= 0) return;
  std::vector<Point> points;
  for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s != nullptr; s = zbar_symbol_next(s)) {
    const zbar_symbol_type_t type = zbar_symbol_get_type(s);
    if (strict && type != ZBAR_QRCODE && zbar_symbol_get_quality(s) < 2) continue;
    // Enlarged crops are for small QR modules; their resampled bars misread.
    if (pass == kPassZoom && type != ZBAR_QRCODE) continue;
    Found f;
    f.type = type;
    f.pass = pass;
    f.quality = zbar_symbol_get_quality(s);
    f.bytes.assign(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
    const unsigned n = zbar_symbol_get_loc_size(s);
    points.clear();
    for (unsigned i = 0; i < n; ++i)
      points.push_back({double(zbar_symbol_get_loc_x(s, i)), double(zbar_symbol_get_loc_y(s, i))});
    if (type == ZBAR_QRCODE && n == 4) {
      // zbar gives top-left, bottom-left, bottom-right, top-right.
      static const int kOrder[4] = {0, 3, 2, 1};
      for (int i = 0; i < 4; ++i) f.quad[i] = toInput.Map(points[kOrder[i]].x, points[kOrder[i]].y);
      AddUnique(out, f, &input_);
      continue;
    }
    const std::vector<Box> boxes = BarBoxes(measure ? *measure : plane, points, zbar_symbol_get_orientation(s));
    double height = 0;
    for (const Box& b : boxes) height += std::hypot(b.quad[3].x - b.quad[0].x, b.quad[3].y - b.quad[0].y);
    f.support = f.quality / std::max(height, 1.0);
    // Later passes see resampled or remapped pixels: a true code reads on a
    // good share of the lines across its bars, a misread on a few.
    if (strict && f.support < 0.15) continue;
    if (IsShort(f)) {
      const bool plainLike =
          pass == kPassPlain || pass == kPassReduced || pass == kPassHalved || pass == kPassSharpened;
      if (!plainLike || f.quality < 3) continue;
      const Plane& m = measure ? *measure : plane;
      const double modules = ModulesAcross(f);
      bool quiet = true;
      for (const Box& b : boxes) quiet = quiet && b.measured && QuietEnds(m, b.quad, 8 * Length(b.quad) / modules);
      if (!quiet) continue;
    }
    for (const Box& b : boxes) {
      f.measured = b.measured;
      for (int i = 0; i < 4; ++i) f.quad[i] = toInput.Map(b.quad[i].x, b.quad[i].y);
      AddUnique(out, f, &input_);
    }
  }
}

// The census: per cell, the gradient structure tensor. Bar-like cells have a
// strong gradient in one direction; busy cells a strong one in several.
void Engine::ScanRegions(const Plane& full, int pass, std::vector<Found>* out) {
  const int w = full.width, h = full.height;
  const int cell = std::max(8, static_cast<int>(std::sqrt(static_cast<double>(w) * h / 14000.0)));
  const int gw = w / cell, gh = h / cell;
  if (gw < 2 || gh < 2) return;
  struct Cell {
    double angle = 0;  // gradient direction, radians in [0, pi)
    bool bar = false;
    bool busy = false;
  };
  std::vector<Cell> cells(static_cast<size_t>(gw) * gh);
  const int step = cell >= 16 ? 2 : 1;
  for (int cy = 0; cy < gh; ++cy) {
    for (int cx = 0; cx < gw; ++cx) {
      double xx = 0, yy = 0, xy = 0;
      int n = 0;
      for (int y = std::max(cy * cell, 1); y < std::min((cy + 1) * cell, h - 1); y += step) {
        const uint8_t* r = full.pixels + static_cast<size_t>(y) * w;
        for (int x = std::max(cx * cell, 1); x < std::min((cx + 1) * cell, w - 1); x += step) {
          const double gx = r[x + 1] - r[x - 1];
          const double gy = r[x + w] - r[x - w];
          xx += gx * gx;
          yy += gy * gy;
          xy += gx * gy;
          ++n;
        }
      }
      if (n == 0) continue;
      const double energy = (xx + yy) / n;
      const double coherence = std::sqrt((xx - yy) * (xx - yy) + 4 * xy * xy) / (xx + yy + 1e-9);
      Cell& c = cells[static_cast<size_t>(cy) * gw + cx];
      double angle = 0.5 * std::atan2(2 * xy, xx - yy);
      if (angle < 0) angle += kPi;
      c.angle = angle;
      if (pass == kPassAngled) {
        c.bar = energy > 100 && coherence > 0.75;
      } else {
        c.bar = energy > 600 && coherence < 0.6;
      }
      (void)c.busy;
    }
  }
  // Regions: cells joined to neighbours of a similar angle.
  std::vector<int> label(cells.size(), -1);
  struct Region {
    std::vector<int> members;
    double angle = 0;
  };
  std::vector<Region> regions;
  std::vector<int> stack;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!cells[i].bar || label[i] >= 0) continue;
    Region region;
    const int id = static_cast<int>(regions.size());
    label[i] = id;
    stack.assign(1, static_cast<int>(i));
    while (!stack.empty()) {
      const int k = stack.back();
      stack.pop_back();
      region.members.push_back(k);
      const int kx = k % gw, ky = k / gw;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = kx + dx, ny = ky + dy;
          if (nx < 0 || ny < 0 || nx >= gw || ny >= gh) continue;
          const int m = ny * gw + nx;
          if (!cells[static_cast<size_t>(m)].bar || label[static_cast<size_t>(m)] >= 0) continue;
          if (pass == kPassAngled) {
            double d = std::fabs(cells[static_cast<size_t>(m)].angle - cells[i].angle);
            d = std::min(d, kPi - d);
            if (d > 0.3) continue;
          }
          label[static_cast<size_t>(m)] = id;
          stack.push_back(m);
        }
      }
    }
    if (region.members.size() >= 4) regions.push_back(std::move(region));
  }
  std::sort(regions.begin(), regions.end(),
            [](const Region& a, const Region& b) { return a.members.size() > b.members.size(); });
  // Strongest first, each costing a zbar scan or two of its crop: past the
  // 8 (bars) or 4 (busy) strongest, regions are cut out while their crops
  // add up to no more than the picture's own pixels.
  const size_t sure = pass == kPassAngled ? 8 : 4;
  double budget = static_cast<double>(w) * h;
  size_t taken = 0;

  Buffer crop, smooth, sharp;
  for (Region& region : regions) {
    double ux = 1, uy = 0;
    if (pass == kPassAngled) {
      double c2 = 0, s2 = 0;
      for (int k : region.members) {
        c2 += std::cos(2 * cells[static_cast<size_t>(k)].angle);
        s2 += std::sin(2 * cells[static_cast<size_t>(k)].angle);
      }
      const double angle = 0.5 * std::atan2(s2, c2);
      ux = std::cos(angle);
      uy = std::sin(angle);
    }
    if (pass == kPassAngled) {
      Point c;
      for (int k : region.members) {
        c.x += (k % gw + 0.5) * cell / region.members.size();
        c.y += (k / gw + 0.5) * cell / region.members.size();
      }
      double lu = 0, lv = 0;  // the region's extent across and along the bars
      for (int k : region.members) {
        const double dx = (k % gw + 0.5) * cell - c.x, dy = (k / gw + 0.5) * cell - c.y;
        lu = std::max(lu, std::fabs(dx * ux + dy * uy));
        lv = std::max(lv, std::fabs(-dx * uy + dy * ux));
      }
      const double angle =
          RefineAngle(full, c, std::atan2(uy, ux), std::min(lu + cell, 150.0), std::min(std::max(2.0, lv / 2), 12.0));
      ux = std::cos(angle);
      uy = std::sin(angle);
    }
    const double vx = -uy, vy = ux;
    double u0 = 1e18, u1 = -1e18, v0 = 1e18, v1 = -1e18;
    for (int k : region.members) {
      const double cx = (k % gw + 0.5) * cell, cy = (k / gw + 0.5) * cell;
      const double u = cx * ux + cy * uy, v = cx * vx + cy * vy;
      u0 = std::min(u0, u);
      u1 = std::max(u1, u);
      v0 = std::min(v0, v);
      v1 = std::max(v1, v);
    }
    const double padU = 0.2 * (u1 - u0) + 1.5 * cell, padV = 0.2 * (v1 - v0) + 1.5 * cell;
    u0 -= padU;
    u1 += padU;
    v0 -= padV;
    v1 += padV;
    // Enlarging most of the picture adds nothing the plain pass did not see.
    if (pass == kPassZoom && u1 - u0 > 0.6 * w && v1 - v0 > 0.6 * h) continue;
    const double side = std::max(u1 - u0, v1 - v0);
    // Bars are cut out at their own scale: zbar misses the soft edges of
    // enlarged bars. Small QR modules are enlarged.
    const double scale = pass == kPassZoom && side < 400 ? 0.5 : 1.0;  // source pixels per crop pixel
    const int cw = static_cast<int>((u1 - u0) / scale), ch = static_cast<int>((v1 - v0) / scale);
    if (cw < 8 || ch < 8 || static_cast<double>(cw) * ch > 4e6) continue;
    if (taken >= sure && static_cast<double>(cw) * ch > budget) break;
    ++taken;
    budget -= static_cast<double>(cw) * ch;
    const double ox = u0 * ux + v0 * vx, oy = u0 * uy + v0 * vy;
    Resample(full, ox, oy, ux * scale, uy * scale, vx * scale, vy * scale, cw, ch, &crop);
    Affine toInput{ux * scale, vx * scale, ox, uy * scale, vy * scale, oy};
    const size_t before = out->size();
    if (pass == kPassAngled) {
      // Noise averaged out along the bars for zbar; the boxes measured on the
      // crop as it was.
      smooth.bytes = crop.bytes;
      smooth.plane = {smooth.bytes.data(), cw, ch};
      SmoothColumns(&smooth, 3);
      Stretch(&smooth);
      Scan(smooth.plane, toInput, pass, true, out, &crop.plane);
    } else {
      Stretch(&crop);
      Scan(crop.plane, toInput, pass, true, out);
      // Pictures from 720p up are inverted on their halved copy, where small
      // modules fall to two pixels: a busy region that reads nothing is
      // tried once more light on dark, at full resolution.
      if (out->size() == before) {
        Invert(crop.plane, &sharp);
        Scan(sharp.plane, toInput, pass, true, out);
      }
    }
    if (pass == kPassAngled && out->size() == before) {
      // Soft bars in a small crop: once more with their edges steepened.
      Sharpen(crop.plane, &sharp);
      Scan(sharp.plane, toInput, pass, true, out);
    }
  }
}

// Whether some 1D code in `found` has modules under `pixels` input pixels.
bool ThinBars(const std::vector<Found>& found, double pixels) {
  for (const Found& f : found) {
    const double modules = ModulesAcross(f);
    if (modules > 0 && Length(f.quad) / modules < pixels) return true;
  }
  return false;
}

void Engine::Read(const Plane& plane, const Options& options, std::vector<Found>* out) {
  out->clear();
  input_ = plane;
  const auto enabled = [&](int pass) { return (options.passes >> pass) & 1u; };
  const auto done = [&]() { return !options.thorough && !out->empty(); };
  const Affine identity, fromHalf{2, 0, 0.5, 0, 2, 0.5};
  Buffer work, half;
  const bool large = static_cast<size_t>(plane.width) * plane.height > kLargePixels;
  const bool halvable = std::min(plane.width, plane.height) >= 240;
  if (halvable) Halve(plane, &half);
  if (large && enabled(kPassReduced)) {
    Scan(half.plane, fromHalf, kPassReduced, false, out);
    // Bars read at the halved copy's limit (a sheet of small labels) leave
    // their neighbours unread there: the picture itself reads them.
    if (done() && !ThinBars(*out, 3.0)) return;
  }
  if (enabled(kPassPlain)) {
    Scan(plane, identity, kPassPlain, false, out);
    if (done()) return;
  }
  if (!large && halvable && enabled(kPassHalved)) {
    Scan(half.plane, fromHalf, kPassHalved, true, out);
    if (done()) return;
  }
  if (enabled(kPassSharpened)) {
    Sharpen(plane, &work);
    Scan(work.plane, identity, kPassSharpened, true, out);
    if (done()) return;
  }
  // Inverted codes in pictures from 720p up are looked for on the halved
  // copy, at a quarter of the cost.
  const bool onHalf = halvable && std::min(plane.width, plane.height) >= 700;
  const Plane& base = onHalf ? half.plane : plane;
  const Affine& toInput = onHalf ? fromHalf : identity;
  if (enabled(kPassInverted)) {
    Invert(base, &work);
    Scan(work.plane, toInput, kPassInverted, true, out);
    if (done()) return;
  }
  if (enabled(kPassThresholded)) {
    Threshold(plane, kThresholdRadius, kThresholdOffset, &work);
    Scan(work.plane, identity, kPassThresholded, true, out);
    if (done()) return;
  }
  if (enabled(kPassAngled)) {
    ScanRegions(plane, kPassAngled, out);
    if (done()) return;
  }
  if (enabled(kPassZoom)) ScanRegions(plane, kPassZoom, out);
}

}  // namespace reader
}  // namespace TavoCamImgSDK
