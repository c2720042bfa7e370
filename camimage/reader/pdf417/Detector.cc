#include "reader/pdf417/Detector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/Geometry.h"
#include "reader/common/GridSampler.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

constexpr int kLinesPerDirection = 512;
constexpr int kSamplesPerLine = 2048;
constexpr size_t kMaxHits = 4096;
constexpr int kWalkSteps = 4096;

constexpr double kStart[8] = {8, 1, 1, 1, 1, 1, 1, 3};
constexpr double kStop[9] = {7, 1, 1, 3, 1, 1, 1, 2, 1};

struct Hit {
  Point outer;  // the pattern's outer edge on this line
  Point bar;  // the middle of its wide bar
  Point dir;  // the reading direction along the line (unit)
  double length;  // the pattern's length along the line, pixels
};

Point Add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point Sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point Scale(Point a, double k) { return {a.x * k, a.y * k}; }
double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double Cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

// Element widths `w` against `ratio` (n of them): each within about half a
// module, the wide bar a little looser.
bool Matches(const double* w, const double* ratio, int n) {
  double total = 0, modules = 0;
  for (int i = 0; i < n; ++i) total += w[i], modules += ratio[i];
  const double u = total / modules;
  if (!(u > 0.6)) return false;
  for (int i = 0; i < n; ++i)
    if (std::fabs(w[i] / u - ratio[i]) > 0.6 + 0.12 * ratio[i]) return false;
  return true;
}

// The edges of one scan line (positions along it, the first dark-starting)
// looked through for both patterns both ways.
void FindOnLine(const std::vector<double>& edges, bool first_dark, Point origin, Point d, std::vector<Hit>* starts,
                std::vector<Hit>* stops) {
  const int n = static_cast<int>(edges.size()) - 1;  // elements
  auto at = [&](double t) { return Add(origin, Scale(d, t)); };
  double w[9], rev[9];
  for (int i = 0; i < n; ++i) {
    const bool dark = ((i % 2) == 0) == first_dark;
    if (!dark) continue;
    for (const int len : {8, 9}) {
      if (i + len > n) continue;
      for (int k = 0; k < len; ++k) w[k] = edges[static_cast<size_t>(i + k + 1)] - edges[static_cast<size_t>(i + k)];
      for (int k = 0; k < len; ++k) rev[k] = w[len - 1 - k];
      const double* ratio = len == 8 ? kStart : kStop;
      std::vector<Hit>* out = len == 8 ? starts : stops;
      if (out->size() >= kMaxHits) continue;
      const double t0 = edges[static_cast<size_t>(i)], t1 = edges[static_cast<size_t>(i + len)];
      // A start read forwards begins with its wide bar (dark); backwards it
      // ends with it, so its first element is light: only the stop, whose
      // ends are both bars, is met backwards from a dark element.
      if (Matches(w, ratio, len)) {
        const double bar =
            len == 8 ? (t0 + edges[static_cast<size_t>(i + 1)]) / 2 : (t0 + edges[static_cast<size_t>(i + 1)]) / 2;
        out->push_back({at(len == 8 ? t0 : t1), at(bar), d, t1 - t0});
      }
      if (len == 9 && Matches(rev, ratio, len)) {
        const double bar = (edges[static_cast<size_t>(i + len - 1)] + t1) / 2;
        out->push_back({at(t0), at(bar), Scale(d, -1), t1 - t0});
      }
    }
    // A start backwards: light 3 ... dark 8, from the light element before.
    if (i >= 1 && i + 7 <= n && starts->size() < kMaxHits) {
      for (int k = 0; k < 8; ++k)
        rev[7 - k] = edges[static_cast<size_t>(i - 1 + k + 1)] - edges[static_cast<size_t>(i - 1 + k)];
      if (Matches(rev, kStart, 8)) {
        const double t0 = edges[static_cast<size_t>(i - 1)], t1 = edges[static_cast<size_t>(i + 7)];
        const double bar = (edges[static_cast<size_t>(i + 6)] + t1) / 2;
        starts->push_back({at(t1), at(bar), Scale(d, -1), t1 - t0});
      }
    }
  }
}

// One scan line from `origin` along unit `d`, `length` pixels at `step`:
// its edges (the crop's border where it enters and leaves counts as one)
// looked through for the patterns.
void ScanLine(const Sampler& s, int level, Point origin, Point d, double length, double step,
              std::vector<double>* edges, std::vector<Hit>* starts, std::vector<Hit>* stops) {
  edges->clear();
  bool first_dark = false;
  double prev = -1, prev_t = 0;
  for (int i = 0; i < kSamplesPerLine; ++i) {
    const double t = i * step;
    if (t > length) break;
    const double v = s.At(origin.x + d.x * t, origin.y + d.y * t);
    if (v < 0) {
      if (prev >= 0) break;  // left the crop
      continue;
    }
    if (prev < 0) {
      first_dark = v <= level;
      edges->push_back(t);
    } else if ((prev <= level) != (v <= level)) {
      edges->push_back(prev_t + step * (level - prev) / (v - prev));
    }
    prev = v;
    prev_t = t;
  }
  if (prev >= 0) edges->push_back(prev_t);
  if (edges->size() >= 9) FindOnLine(*edges, first_dark, origin, d, starts, stops);
}

// Scan lines across the crop in four directions, 2 pixels apart (a row is
// at least 3 modules tall) and sampled every pixel: they need only find the
// patterns, whose edges the dense lines then place (Refine).
void Scan(const Plane& crop, int level, std::vector<Hit>* starts, std::vector<Hit>* stops) {
  const Sampler s(crop);
  const double cx = (crop.width - 1) / 2.0, cy = (crop.height - 1) / 2.0;
  const double half = std::hypot(crop.width, crop.height) / 2 + 1;
  const double spacing = std::max(2.0, 2 * half / kLinesPerDirection);
  const double step = std::max(1.0, 2 * half / kSamplesPerLine);
  const double r = std::sqrt(0.5);
  const Point dirs[4] = {{1, 0}, {0, 1}, {r, r}, {r, -r}};
  std::vector<double> edges;
  for (const Point d : dirs) {
    const Point nrm = {-d.y, d.x};
    for (int k = 0; k < kLinesPerDirection; ++k) {
      const double off = -half + (k + 0.5) * spacing;
      if (off > half) break;
      const Point origin = {cx + nrm.x * off - d.x * half, cy + nrm.y * off - d.y * half};
      ScanLine(s, level, origin, d, 2 * half, step, &edges, starts, stops);
    }
  }
}

// Dense lines along `d` (the reading direction's scan direction) over a
// pattern's hits, half a pixel apart and reaching 20 modules past the
// hits' ends, each some 40 modules long about them: many more points on a
// short symbol's edges. At most kRefineLines lines.
constexpr int kRefineLines = 512;
void Refine(const Sampler& s, int level, const std::vector<Hit>& hits, Point d, double module, std::vector<Hit>* starts,
            std::vector<Hit>* stops) {
  if (hits.empty()) return;
  const Point nrm = {-d.y, d.x};
  Point c = {0, 0};
  for (const Hit& h : hits) c = Add(c, h.outer);
  c = Scale(c, 1.0 / hits.size());
  double lo = 0, hi = 0;
  for (const Hit& h : hits) {
    const double o = Dot(Sub(h.outer, c), nrm);
    lo = std::min(lo, o);
    hi = std::max(hi, o);
  }
  lo -= 20 * module;
  hi += 20 * module;
  const double spacing = std::max(0.5, (hi - lo) / kRefineLines);
  std::vector<double> edges;
  for (double o = lo; o <= hi; o += spacing) {
    const Point origin = Add(Add(c, Scale(nrm, o)), Scale(d, -20 * module));
    ScanLine(s, level, origin, d, 40 * module, std::max(0.25, module / 8), &edges, starts, stops);
  }
}

// Points along a line: the mean and the unit direction of least squares.
struct FitLine {
  Point c, d;
};

bool Fit(const std::vector<Point>& pts, FitLine* out) {
  if (pts.size() < 3) return false;
  double mx = 0, my = 0;
  for (const Point& p : pts) mx += p.x, my += p.y;
  mx /= pts.size();
  my /= pts.size();
  double sxx = 0, sxy = 0, syy = 0;
  for (const Point& p : pts) {
    sxx += (p.x - mx) * (p.x - mx);
    sxy += (p.x - mx) * (p.y - my);
    syy += (p.y - my) * (p.y - my);
  }
  const double a = 0.5 * std::atan2(2 * sxy, sxx - syy);
  out->c = {mx, my};
  out->d = {std::cos(a), std::sin(a)};
  return sxx + syy > 4;  // some length to the edge
}

// The line through the points, refitted twice without those far from it;
// *pts keeps those left.
bool RobustFit(std::vector<Point>* pts, double tolerance, FitLine* out) {
  for (int round = 0; round < 3; ++round) {
    if (!Fit(*pts, out)) return false;
    const Point nrm = {-out->d.y, out->d.x};
    std::vector<Point> kept;
    for (const Point& p : *pts)
      if (std::fabs(Dot(Sub(p, out->c), nrm)) <= tolerance * (round == 0 ? 3 : 1)) kept.push_back(p);
    if (kept.size() == pts->size() && round > 0) break;
    pts->swap(kept);
  }
  return Fit(*pts, out);
}

// One direction for parallel lines (the two outer edges and the two wide
// bars' middles), each set about its own mean: a short, wide symbol's
// edges are too short to give it alone.
void Parallel(const std::vector<Point>* sets[4], FitLine* lines[4]) {
  double sxx = 0, sxy = 0, syy = 0;
  for (int k = 0; k < 4; ++k)
    for (const Point& p : *sets[k]) {
      const Point q = Sub(p, lines[k]->c);
      sxx += q.x * q.x;
      sxy += q.x * q.y;
      syy += q.y * q.y;
    }
  const double a = 0.5 * std::atan2(2 * sxy, sxx - syy);
  for (int k = 0; k < 4; ++k) lines[k]->d = {std::cos(a), std::sin(a)};
}

// Along the wide bar's middle from `from`, the last dark point each way
// (dark gaps shorter than `gap` pixels bridged). ends[0] along +d.
void WalkBar(const Sampler& s, int level, const FitLine& bar, double gap, Point ends[2]) {
  for (int k = 0; k < 2; ++k) {
    const Point d = Scale(bar.d, k == 0 ? 1 : -1);
    double last = 0, light = 0;
    for (int i = 1; i < kWalkSteps; ++i) {
      const double t = i * 0.5;
      const double v = s.At(bar.c.x + d.x * t, bar.c.y + d.y * t);
      if (v >= 0 && v <= level) {
        last = t;
        light = 0;
      } else if ((light += 0.5) > gap) {
        break;
      }
    }
    ends[k] = Add(bar.c, Scale(d, last));
  }
}

// Where the line through p along dir meets the line l.
Point Meet(const FitLine& l, Point p, Point dir) {
  const double den = Cross(dir, l.d);
  if (std::fabs(den) < 1e-9) return p;
  const double t = Cross(Sub(l.c, p), l.d) / den;
  return Add(p, Scale(dir, t));
}

Point Foot(const FitLine& l, Point p) { return Add(l.c, Scale(l.d, Dot(Sub(p, l.c), l.d))); }

}  // namespace

bool DetectPdf417(const Plane& crop, Pdf417Found* out) {
  if (crop.width < 8 || crop.height < 8 || crop.pixels == nullptr) return false;
  uint32_t histogram[256] = {};
  for (size_t i = 0; i < static_cast<size_t>(crop.width) * crop.height; ++i) ++histogram[crop.pixels[i]];
  const int level = OtsuLevel(histogram);
  std::vector<Hit> starts, stops;
  Scan(crop, level, &starts, &stops);
  if (starts.size() < 3 || stops.size() < 3) return false;

  // The reading direction most hits agree on (10-degree bins, with their
  // neighbours), then only the hits near it.
  int bins[36] = {};
  auto bin = [](Point d) {
    const double a = std::atan2(d.y, d.x) * 180 / kPi + 360;
    return static_cast<int>(a / 10) % 36;
  };
  for (const auto* hits : {&starts, &stops})
    for (const Hit& h : *hits) ++bins[bin(h.dir)];
  int best = 0, score = -1;
  for (int b = 0; b < 36; ++b) {
    const int sc = bins[(b + 35) % 36] + bins[b] + bins[(b + 1) % 36];
    if (sc > score) score = sc, best = b;
  }
  auto near = [&](const Hit& h) {
    const int b = bin(h.dir);
    return b == best || b == (best + 1) % 36 || b == (best + 35) % 36;
  };
  {
    // Again along that direction only, densely over each pattern's hits.
    std::vector<Hit> ns, nt, fine_starts, fine_stops;
    for (const Hit& h : starts)
      if (near(h)) ns.push_back(h);
    for (const Hit& h : stops)
      if (near(h)) nt.push_back(h);
    if (!ns.empty() && !nt.empty()) {
      std::vector<double> lengths;
      for (const Hit& h : ns) lengths.push_back(h.length / 17);
      std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2),
                       lengths.end());
      const double rough = lengths[lengths.size() / 2];
      const Sampler s(crop);
      std::vector<Hit> unused;
      Refine(s, level, ns, ns[0].dir, rough, &fine_starts, &unused);
      Refine(s, level, nt, nt[0].dir, rough, &unused, &fine_stops);
      if (fine_starts.size() > ns.size()) starts.swap(fine_starts);
      if (fine_stops.size() > nt.size()) stops.swap(fine_stops);
    }
  }
  Point read = {0, 0};
  std::vector<Point> start_outer, start_bar, stop_outer, stop_bar;
  std::vector<double> modules;
  for (int which = 0; which < 2; ++which)
    for (const Hit& h : which == 0 ? starts : stops) {
      if (!near(h)) continue;
      read = Add(read, h.dir);
      (which == 0 ? start_outer : stop_outer).push_back(h.outer);
      (which == 0 ? start_bar : stop_bar).push_back(h.bar);
    }
  const double rl = std::hypot(read.x, read.y);
  if (rl <= 0) return false;
  read = Scale(read, 1 / rl);

  // Across the bars, pointing the way the symbol reads; the module there
  // from each hit's length along its line.
  Point across;
  auto module_across = [&](const FitLine& edge) {
    across = {-edge.d.y, edge.d.x};
    if (Dot(across, read) < 0) across = Scale(across, -1);
    modules.clear();
    for (int which = 0; which < 2; ++which)
      for (const Hit& h : which == 0 ? starts : stops) {
        if (!near(h)) continue;
        modules.push_back(h.length / (which == 0 ? 17 : 18) * std::fabs(Dot(h.dir, across)));
      }
    std::nth_element(modules.begin(), modules.begin() + static_cast<std::ptrdiff_t>(modules.size() / 2), modules.end());
    return modules[modules.size() / 2];
  };
  FitLine start_edge, stop_edge, start_mid, stop_mid;
  if (!RobustFit(&start_outer, 1.5, &start_edge) || !RobustFit(&stop_outer, 1.5, &stop_edge)) return false;
  double module = module_across(start_edge);
  if (!(module > 0.5)) return false;
  // The wide bars' middles: the start's 8 modules, the stop's 7.
  if (!RobustFit(&start_bar, std::max(1.5, module), &start_mid) ||
      !RobustFit(&stop_bar, std::max(1.5, module), &stop_mid))
    return false;
  const std::vector<Point>* sets[4] = {&start_outer, &stop_outer, &start_bar, &stop_bar};
  FitLine* lines[4] = {&start_edge, &stop_edge, &start_mid, &stop_mid};
  Parallel(sets, lines);
  module = module_across(start_edge);
  if (!(module > 0.5)) return false;
  const Sampler s(crop);
  Point se[2], te[2];
  const double gap = std::max(2.0, module * 1.2);
  WalkBar(s, level, start_mid, gap, se);
  WalkBar(s, level, stop_mid, gap, te);
  // Down is where the reading direction turns clockwise (y grows down).
  const Point down = {-read.y, read.x};
  if (Dot(Sub(se[0], se[1]), down) < 0) std::swap(se[0], se[1]);
  if (Dot(Sub(te[0], te[1]), down) < 0) std::swap(te[0], te[1]);
  // se[0], te[0] bottom ends. First corners straight across to the edges,
  // then along the top and bottom edges those make (a slanted symbol's
  // rows are not square to its bars).
  Point q[4] = {Foot(start_edge, se[1]), Foot(stop_edge, te[1]), Foot(stop_edge, te[0]), Foot(start_edge, se[0])};
  for (int round = 0; round < 2; ++round) {
    const Point top = Sub(q[1], q[0]), bottom = Sub(q[2], q[3]);
    q[0] = Meet(start_edge, se[1], top);
    q[1] = Meet(stop_edge, te[1], top);
    q[2] = Meet(stop_edge, te[0], bottom);
    q[3] = Meet(start_edge, se[0], bottom);
  }
  // A quad near the crop (edges nearly parallel to the walk meet far off)
  // that turns one way all round.
  for (int i = 0; i < 4; ++i)
    if (!(q[i].x > -crop.width && q[i].x < 2.0 * crop.width && q[i].y > -crop.height && q[i].y < 2.0 * crop.height))
      return false;
  for (int i = 0; i < 4; ++i)
    if (Cross(Sub(q[(i + 1) % 4], q[i]), Sub(q[(i + 2) % 4], q[(i + 1) % 4])) <= 0) return false;
  const double width = (std::fabs(Dot(Sub(q[1], q[0]), across)) + std::fabs(Dot(Sub(q[2], q[3]), across))) / 2;
  const int columns = static_cast<int>(std::lround((width / module - 69) / 17));
  if (columns < 1 || columns > 30) return false;
  for (int i = 0; i < 4; ++i) out->corners[i] = q[i];
  out->module = module;
  out->columns = columns;
  out->level = level;
  return true;
}

}  // namespace reader
}  // namespace TavoCamImgSDK
