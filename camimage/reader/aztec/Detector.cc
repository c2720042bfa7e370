#include "reader/aztec/Detector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "reader/Geometry.h"
#include "reader/aztec/Layout.h"
#include "reader/common/GridSampler.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

constexpr int kRays = 64;
// Distinct centres kept while scanning (each hit is merged against them).
constexpr size_t kMaxCentres = 256;

struct Bullseye {
  double x, y, module;
  int votes;
};

// Nine runs about run `i` of `runs` (alternating, each a length), the
// middle one dark: the seven inner ones of about one width, the outer dark
// ring's at least half that (the mode message's modules may run on from
// it). Their mean width, or 0.
double NineRuns(const std::vector<int>& runs, size_t i) {
  if (i < 4 || i + 4 >= runs.size()) return 0;
  double sum = 0;
  for (size_t k = i - 3; k <= i + 3; ++k) sum += runs[k];
  const double mean = sum / 7;
  for (size_t k = i - 3; k <= i + 3; ++k)
    if (runs[k] < 0.5 * mean || runs[k] > 1.6 * mean) return 0;
  if (runs[i - 4] < 0.5 * mean || runs[i + 4] < 0.5 * mean) return 0;
  return mean;
}

// The runs along a line of `n` binary values fetched by `at`; `first` is
// whether the first run is dark.
template <typename At>
void Runs(int n, At at, std::vector<int>* runs, bool* first) {
  runs->clear();
  *first = n > 0 && at(0);
  int len = 0;
  bool cur = *first;
  for (int i = 0; i < n; ++i) {
    const bool d = at(i);
    if (d == cur) {
      ++len;
    } else {
      runs->push_back(len);
      len = 1;
      cur = d;
    }
  }
  if (len > 0) runs->push_back(len);
}

// The dark run through position `p` of a line, looked at within `reach` of
// it, and the nine-run check about it: its middle and the mean width, or
// false.
template <typename At>
bool CentredAt(int n, int p, int reach, At at, double* middle, double* width) {
  if (p < 0 || p >= n || !at(p)) return false;
  const int lo = std::max(0, p - reach), hi = std::min(n, p + reach + 1);
  std::vector<int> runs;
  bool first = false;
  Runs(
      hi - lo, [&](int i) { return at(lo + i); }, &runs, &first);
  int start = lo;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (p < start + runs[i]) {
      *width = NineRuns(runs, i);
      *middle = start + (runs[i] - 1) / 2.0;
      return *width > 0;
    }
    start += runs[i];
  }
  return false;
}

void FindCandidates(const Plane& crop, const std::vector<uint8_t>& dark, std::vector<Bullseye>* out) {
  out->clear();
  const int w = crop.width, h = crop.height;
  std::vector<int> runs;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &dark[static_cast<size_t>(y) * w];
    bool first = false;
    Runs(
        w, [&](int x) { return row[x] != 0; }, &runs, &first);
    int start = 0;
    for (size_t i = 0; i < runs.size(); start += runs[i], ++i) {
      const double across = ((i % 2 == 0) == first) ? NineRuns(runs, i) : 0;
      if (across == 0) continue;
      const int reach = static_cast<int>(12 * across) + 2;
      // Across, then along again at the column's middle.
      double cy = 0, cx = 0, wy = 0, wx = 0;
      const int x = start + runs[i] / 2;
      const auto col = [&](int k) { return dark[static_cast<size_t>(k) * w + x] != 0; };
      if (!CentredAt(h, y, reach, col, &cy, &wy)) continue;
      const int ry = static_cast<int>(std::lround(cy));
      const uint8_t* mid = &dark[static_cast<size_t>(ry) * w];
      if (!CentredAt(
              w, x, reach, [&](int k) { return mid[k] != 0; }, &cx, &wx))
        continue;
      const double module = (wx + wy) / 2;
      bool merged = false;
      for (Bullseye& c : *out) {
        // Nearer than a module: the same centre, found again a row on.
        if (std::hypot(c.x - cx, c.y - cy) < std::min(module, c.module)) {
          c.x = (c.x * c.votes + cx) / (c.votes + 1);
          c.y = (c.y * c.votes + cy) / (c.votes + 1);
          ++c.votes;
          merged = true;
          break;
        }
      }
      if (!merged && out->size() < kMaxCentres) out->push_back({cx, cy, module, 1});
    }
  }
  const double mx = w / 2.0, my = h / 2.0;
  std::sort(out->begin(), out->end(), [&](const Bullseye& a, const Bullseye& b) {
    const double sa = a.votes / (1 + std::hypot(a.x - mx, a.y - my) / (4 * a.module));
    const double sb = b.votes / (1 + std::hypot(b.x - mx, b.y - my) / (4 * b.module));
    return sa > sb;
  });
  if (out->size() > static_cast<size_t>(kAztecMaxCandidates)) out->resize(kAztecMaxCandidates);
}

// The points where the ray from c at angle k meets the edges, out to `reach`:
// the first six (a full range bullseye's rings out to the mode message).
int Edges(const Sampler& at, double level, Point c, int k, double reach, double t[8]) {
  const double a = 2 * kPi * k / kRays, dx = std::cos(a), dy = std::sin(a);
  int n = 0;
  bool prev = true;
  for (double d = 0; d <= reach && n < 6; d += 0.25) {
    const double v = at.At(c.x + d * dx, c.y + d * dy);
    if (v < 0) break;
    const bool dk = v <= level;
    if (d == 0 && !dk) return 0;
    if (dk != prev) t[n++] = d - 0.125;
    prev = dk;
  }
  return n;
}

struct Line {
  double a, b, c;  // a x + b y = c, (a, b) of length 1
};

bool Fit(const std::vector<Point>& p, Line* l) {
  if (p.size() < 2) return false;
  double mx = 0, my = 0;
  for (const Point& q : p) mx += q.x, my += q.y;
  mx /= p.size();
  my /= p.size();
  double sxx = 0, sxy = 0, syy = 0;
  for (const Point& q : p)
    sxx += (q.x - mx) * (q.x - mx), sxy += (q.x - mx) * (q.y - my), syy += (q.y - my) * (q.y - my);
  // The direction of most spread; the normal across it.
  const double theta = 0.5 * std::atan2(2 * sxy, sxx - syy);
  l->a = -std::sin(theta);
  l->b = std::cos(theta);
  l->c = l->a * mx + l->b * my;
  return true;
}

bool Cross(const Line& p, const Line& q, Point* out) {
  const double det = p.a * q.b - p.b * q.a;
  if (std::fabs(det) < 1e-9) return false;
  out->x = (p.c * q.b - p.b * q.c) / det;
  out->y = (p.a * q.c - p.c * q.a) / det;
  return true;
}

// The quad of the points (in ray order about the centre c): rough corners
// where the points reach farthest, then each side's middle fitted as a
// line. Corners in ray order (clockwise on the crop).
bool Quad(const std::vector<Point>& pts, const std::vector<int>& ray, Point c, Point q[4]) {
  const size_t n = pts.size();
  if (n < 16) return false;
  size_t i0 = 0;
  for (size_t i = 0; i < n; ++i)
    if (std::hypot(pts[i].x - c.x, pts[i].y - c.y) > std::hypot(pts[i0].x - c.x, pts[i0].y - c.y)) i0 = i;
  size_t i2 = i0;
  for (size_t i = 0; i < n; ++i)
    if (std::hypot(pts[i].x - pts[i0].x, pts[i].y - pts[i0].y) >
        std::hypot(pts[i2].x - pts[i0].x, pts[i2].y - pts[i0].y))
      i2 = i;
  const double ex = pts[i2].x - pts[i0].x, ey = pts[i2].y - pts[i0].y;
  size_t i1 = i0, i3 = i0;
  double s1 = 0, s3 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double s = ex * (pts[i].y - pts[i0].y) - ey * (pts[i].x - pts[i0].x);
    if (s > s1) s1 = s, i1 = i;
    if (s < s3) s3 = s, i3 = i;
  }
  if (i1 == i0 || i3 == i0 || i2 == i0) return false;
  size_t idx[4] = {i0, i1, i2, i3};
  std::sort(idx, idx + 4, [&](size_t a, size_t b) { return ray[a] < ray[b]; });
  Line side[4];
  for (int s = 0; s < 4; ++s) {
    const int r0 = ray[idx[s]], r1 = ray[idx[(s + 1) % 4]];
    const int span = (r1 - r0 + kRays) % kRays;
    std::vector<Point> mid;
    for (size_t i = 0; i < n; ++i) {
      const int off = (ray[i] - r0 + kRays) % kRays;
      // The middle of the side: away from corners blur rounds.
      if (off * 6 > span && off * 6 < span * 5) mid.push_back(pts[i]);
    }
    if (mid.size() < 3 || !Fit(mid, &side[s])) {
      for (int k = 0; k < 4; ++k) q[k] = pts[idx[k]];
      return true;
    }
  }
  for (int s = 0; s < 4; ++s)
    if (!Cross(side[(s + 3) % 4], side[s], &q[s])) return false;
  return true;
}

double Module(const Sampler& at, const Homography& h, double x, double y) {
  static const double kOffsets[5][2] = {{0, 0}, {-0.2, -0.2}, {0.2, -0.2}, {-0.2, 0.2}, {0.2, 0.2}};
  double sum = 0;
  for (const auto& o : kOffsets) {
    const Point p = h.Map(x + o[0], y + o[1]);
    const double v = at.At(p.x, p.y);
    if (v < 0) return -1;
    sum += v;
  }
  return sum / 5;
}

// The mode message under each turn of the quad `q` (the outer dark ring's
// inner edge) for one kind; true with *found set when one reads.
bool ReadMode(const Sampler& at, const Point q[4], bool compact, AztecFound* found) {
  const double e = compact ? 3.5 : 5.5;
  const Point from[4] = {{-e, -e}, {e, -e}, {e, e}, {-e, e}};
  const Homography h0 = Homography::Between(from, q);
  if (!h0.Valid()) return false;
  // The bullseye's own rings set the level.
  const int rings = compact ? 4 : 6;
  double dark = 0, light = 0;
  int nd = 0, nl = 0;
  for (int r = 1; r <= rings; ++r) {
    for (int t = -r; t < r; ++t) {
      const int xs[4] = {t, r, -t, -r}, ys[4] = {-r, t, r, -t};
      for (int s = 0; s < 4; ++s) {
        const double v = Module(at, h0, xs[s], ys[s]);
        if (v < 0) return false;
        (r % 2 == 0 ? dark : light) += v;
        ++(r % 2 == 0 ? nd : nl);
      }
    }
  }
  dark /= nd;
  light /= nl;
  if (light - dark < 20) return false;
  const double level = (dark + light) / 2;
  double module = 0;
  for (int i = 0; i < 4; ++i) module += std::hypot(q[(i + 1) % 4].x - q[i].x, q[(i + 1) % 4].y - q[i].y);
  module /= 8 * e;
  int ox[12], oy[12];
  AztecOrientationModules(compact, 0, 0, ox, oy);
  std::vector<int> mx, my;
  AztecModeModules(compact, 0, 0, &mx, &my);
  for (int turn = 0; turn < 4; ++turn) {
    Point to[4];
    for (int i = 0; i < 4; ++i) to[i] = q[(i + turn) % 4];
    const Homography h = Homography::Between(from, to);
    if (!h.Valid()) continue;
    int wrong = 0;
    for (int i = 0; i < 12; ++i) {
      const double v = Module(at, h, ox[i], oy[i]);
      wrong += v < 0 || (v <= level) != (kAztecOrientation[i] != 0);
    }
    if (wrong > 2) continue;
    std::vector<uint8_t> bits(mx.size());
    bool off = false;
    for (size_t i = 0; i < mx.size(); ++i) {
      const double v = Module(at, h, mx[i], my[i]);
      off = off || v < 0;
      bits[i] = v <= level ? 1 : 0;
    }
    if (off || !ReadAztecMode(bits, compact, &found->mode)) continue;
    found->frame = h;
    found->level = level;
    found->module = module;
    found->ring_half = e;
    for (int i = 0; i < 4; ++i) found->ring[i] = to[i];
    return true;
  }
  return false;
}

}  // namespace

void DetectAztec(const Plane& crop, std::vector<AztecFound>* found) {
  found->clear();
  if (crop.pixels == nullptr || crop.width < 11 || crop.height < 11) return;
  const size_t n = static_cast<size_t>(crop.width) * crop.height;
  uint32_t histogram[256] = {0};
  for (size_t i = 0; i < n; ++i) ++histogram[crop.pixels[i]];
  // Halfway between the means Otsu's split leaves on either side: the split
  // itself sits at the dark side's top on a picture of two clean values.
  const int split = OtsuLevel(histogram);
  double below = 0, nb = 0, above = 0, na = 0;
  for (int i = 0; i < 256; ++i) {
    if (i <= split)
      below += static_cast<double>(i) * histogram[i], nb += histogram[i];
    else
      above += static_cast<double>(i) * histogram[i], na += histogram[i];
  }
  const int level = nb > 0 && na > 0 ? static_cast<int>((below / nb + above / na) / 2) : split;
  std::vector<uint8_t> dark(n);
  for (size_t i = 0; i < n; ++i) dark[i] = crop.pixels[i] <= level ? 1 : 0;
  std::vector<Bullseye> candidates;
  FindCandidates(crop, dark, &candidates);
  const Sampler at(crop);
  // Each ray's edges, found once and read for both kinds.
  struct Ray {
    int n;
    double t[8];
  };
  std::vector<Ray> rays(kRays);
  // Whether a ray crosses `rings` - 1 edges evenly spaced from the centre
  // out to the outer dark ring's inner edge, which the mode message's
  // modules never carry on.
  const auto even = [](const Ray& r, int rings) {
    if (r.n < rings - 1) return false;
    const int last = rings - 2;
    const double unit = (r.t[last] - r.t[0]) / last;
    bool ok = r.t[0] > 0.15 * unit && r.t[0] < 0.9 * unit;
    for (int j = 1; j <= last && ok; ++j) ok = r.t[j] - r.t[j - 1] > 0.6 * unit && r.t[j] - r.t[j - 1] < 1.4 * unit;
    return ok;
  };
  for (const Bullseye& c : candidates) {
    const Point centre{c.x, c.y};
    // Eight rays first: a centre that texture or text made shows no rings
    // along most of them, and costs no more.
    int rung = 0;
    for (int k = 0; k < kRays; k += kRays / 8) {
      rays[static_cast<size_t>(k)].n = Edges(at, level, centre, k, 14 * c.module, rays[static_cast<size_t>(k)].t);
      rung += even(rays[static_cast<size_t>(k)], 5);
    }
    if (rung < 5) continue;
    for (int k = 0; k < kRays; ++k)
      if (k % (kRays / 8) != 0)
        rays[static_cast<size_t>(k)].n = Edges(at, level, centre, k, 14 * c.module, rays[static_cast<size_t>(k)].t);
    // Full range first: a full range bullseye holds a compact one.
    for (const bool compact : {false, true}) {
      const int rings = compact ? 5 : 7;
      std::vector<Point> pts;
      std::vector<int> ray;
      for (int k = 0; k < kRays; ++k) {
        const Ray& r = rays[static_cast<size_t>(k)];
        if (!even(r, rings)) continue;
        const int last = rings - 2;
        const double a = 2 * kPi * k / kRays;
        pts.push_back({c.x + r.t[last] * std::cos(a), c.y + r.t[last] * std::sin(a)});
        ray.push_back(k);
      }
      if (pts.size() < kRays * 3 / 8) continue;
      Point q[4];
      AztecFound f;
      if (Quad(pts, ray, centre, q) && ReadMode(at, q, compact, &f)) {
        found->push_back(f);
        break;
      }
    }
  }
}

}  // namespace reader
}  // namespace TavoCamImgSDK
