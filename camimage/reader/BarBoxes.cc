// 1D boxes: takes a plane and zbar's points of one symbol, hands on the
// bars' box of each code they lie on (BarBoxes), and the checks built on
// those boxes: the quiet zones of short codes, thin bars.
#include "reader/BarBoxes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "reader/Geometry.h"
#include "reader/Results.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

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
  // The last matching offset in direction `step` (-1 up, +1 down), less one:
  // each profile averages three rows, so the row just past a bar's end still
  // matches (a third of the contrast correlates as well).
  const auto edge = [&](int step) {
    int last = 0;
    for (int v = step, misses = 0; v * step < most && misses < 3; v += step) {
      Profile(plane, l, t0, t1, v, &other);
      if (Correlation(centre, other) >= 0.5) {
        last = v;
        misses = 0;
      } else {
        ++misses;
      }
    }
    return last == 0 ? 0 : last - step;
  };
  const int top = edge(-1), bottom = edge(1);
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

// Code 128 counted in code set B.
double ModulesAcross(const Found& f) {
  const double n = static_cast<double>(f.bytes.size());
  switch (f.type) {
    case ZBAR_EAN13: return 95;
    case ZBAR_EAN8: return 67;
    case ZBAR_CODE128: return 11 * (n + 3) + 2;
    case ZBAR_CODE39: return 16 * (n + 2) - 1;
    case ZBAR_CODE93: return 9 * (n + 4) + 1;
    case ZBAR_UPCE: return 51;
    // Wide elements three narrow ones wide, the widest the standards allow.
    case ZBAR_I25: return 9 * n + 9;
    case ZBAR_CODABAR: return 14 * n;
    default: return 0;
  }
}

// Short 1D codes (below four characters) are read out of texture and text
// more easily than long ones: accepted only from passes over the whole
// picture other than the inverted one (not from crops), on three scan lines
// and more, with paper from three to eight modules past both ends of every
// box (QuietEnds).
bool IsShort(const Found& f) {
  return (f.type == ZBAR_CODE128 || f.type == ZBAR_CODE39 || f.type == ZBAR_CODE93) && f.bytes.size() < 4;
}

namespace {

// The GS1 check digit: the digits weighted 3 and 1 from the right add up to
// a multiple of 10.
bool Gs1CheckDigit(const std::string& digits) {
  int sum = 0, weight = 1;
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] < '0' || digits[i] > '9') return false;
    sum += (digits[i] - '0') * weight;
    weight = 4 - weight;
  }
  return sum % 10 == 0;
}

bool CodabarEnd(char c) { return c >= 'A' && c <= 'D'; }

}  // namespace

bool Plausible(const Found& f) {
  const std::string& b = f.bytes;
  switch (f.type) {
    case ZBAR_I25: return b.size() >= 6 && b.size() % 2 == 0 && (b.size() != 14 || Gs1CheckDigit(b));
    case ZBAR_CODABAR: return b.size() >= 6 && CodabarEnd(b.front()) && CodabarEnd(b.back());
    default: return true;
  }
}

bool NeedsQuietEnds(const Found& f) { return IsShort(f) || f.type == ZBAR_I25 || f.type == ZBAR_CODABAR; }

// Whether the plane is light for `reach` pixels beyond both ends of the bars'
// box `q` (plane coordinates), along three lines across its height: lighter
// than halfway between the bars' darkest and lightest.
namespace {

// One line of QuietEnds, at `h` of the box's height.
bool QuietLine(const Plane& p, const Point q[4], double reach, double h) {
  const double len = Length(q);
  const Point u = {(q[1].x - q[0].x) / len, (q[1].y - q[0].y) / len};
  const int quarter = static_cast<int>(len / 4);
  const Point a = {q[0].x + h * (q[3].x - q[0].x), q[0].y + h * (q[3].y - q[0].y)};
  // Each end against the bars nearest it: uneven light darkens one end's
  // bars and quiet zone together.
  for (int end = 0; end < 2; ++end) {
    const double from = end ? len - quarter : 0, step = end ? 1 : -1, edge = end ? len : 0;
    double lo = 255, hi = 0;
    for (int t = 0; t <= quarter; ++t) {
      const double v = Sample(p, a.x + (from + t) * u.x, a.y + (from + t) * u.y);
      if (v < 0) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    if (hi - lo < 8) return false;
    const double level = (lo + hi) / 2;
    // Three pixels averaged along the line: noise is no bar. The zone's
    // first modules are left out: a soft last bar can end past the box.
    for (int t = std::max(2, static_cast<int>(reach * 3 / 8)); t + 2 <= static_cast<int>(reach); ++t) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) {
        const double d = edge + step * (t + k);
        const double v = Sample(p, a.x + d * u.x, a.y + d * u.y);
        if (v < 0) return false;  // off the plane
        sum += v;
      }
      if (sum / 3 < level) return false;
    }
  }
  return true;
}

}  // namespace

bool QuietEnds(const Plane& p, const Point q[4], double reach) {
  if (Length(q) < 8 || reach < 2) return false;
  // Across the middle, where the box was measured, and a quarter of the
  // height above or below it (perspective can lean the other quarter's bars
  // into its zone).
  return QuietLine(p, q, reach, 0.5) && (QuietLine(p, q, reach, 0.25) || QuietLine(p, q, reach, 0.75));
}

// Whether some 1D code in `found` has modules under `pixels` input pixels.
bool ThinBars(const std::vector<Found>& found, double pixels) {
  for (const Found& f : found) {
    const double modules = ModulesAcross(f);
    if (modules > 0 && Length(f.quad) / modules < pixels) return true;
  }
  return false;
}

}  // namespace reader
}  // namespace TavoCamImgSDK
