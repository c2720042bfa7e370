#include "reader/datamatrix/Detector.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "reader/Geometry.h"
#include "reader/common/GridSampler.h"
#include "reader/common/Homography.h"
#include "reader/datamatrix/Placement.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

double Cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Convex hull, counter-clockwise in a y-down plane's terms (Andrew's chain).
std::vector<Point> Hull(std::vector<Point> pts) {
  std::sort(pts.begin(), pts.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (pts.size() < 3) return pts;
  std::vector<Point> h(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && Cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && Cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  h.resize(k - 1);
  return h;
}

// The outline points of the dark pixels joined to the one nearest the
// crop's middle across gaps of up to 2r pixels (light modules between dark
// ones): each row's ends, as pixel corners. False when they reach the
// crop's edge (no quiet zone closes them) or no dark pixel lies within the
// middle half. Clutter beyond the quiet zone, which a box grown from the
// middle would meet at a turned symbol's corners, stays apart.
bool JoinedOutline(const Plane& crop, int level, std::vector<Point>* pts) {
  const int w = crop.width, h = crop.height;
  const auto at = [&](int x, int y) { return crop.pixels[static_cast<size_t>(y) * w + x]; };
  // The gap to bridge: dark runs along the middle half's rows, whose median
  // is a module or a little more.
  std::vector<int> runs;
  for (int y = h / 4; y < h - h / 4; y += 2) {
    int run = 0;
    for (int x = w / 4; x < w - w / 4; ++x) {
      if (at(x, y) <= level) {
        ++run;
      } else if (run > 0) {
        runs.push_back(run);
        run = 0;
      }
    }
  }
  if (runs.empty()) return false;
  std::nth_element(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2), runs.end());
  const int r = std::min(16, std::max(1, static_cast<int>(std::ceil(0.6 * runs[runs.size() / 2]))));
  // The dark pixels widened by r each way: a running count along each row,
  // then running counts down the columns, a row at a time.
  const size_t n = static_cast<size_t>(w) * h;
  std::vector<uint8_t> wide(n, 0), tall(n, 0);
  // Prefix counts over a row padded by r + 1 light pixels each side.
  std::vector<uint32_t> prefix(static_cast<size_t>(w + 2 * r + 2), 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = crop.pixels + static_cast<size_t>(y) * w;
    uint8_t* out = wide.data() + static_cast<size_t>(y) * w;
    uint32_t* p = prefix.data() + r + 1;
    for (int x = 0; x < w; ++x) p[x] = p[x - 1] + (row[x] <= level);
    for (int x = w; x <= w + r; ++x) p[x] = p[x - 1];
    for (int x = 0; x < w; ++x) out[x] = p[x + r] != p[x - r - 1];
  }
  std::vector<uint32_t> counts(static_cast<size_t>(w), 0);
  for (int y = 0; y < std::min(r, h); ++y)
    for (int x = 0; x < w; ++x) counts[static_cast<size_t>(x)] += wide[static_cast<size_t>(y) * w + x];
  for (int y = 0; y < h; ++y) {
    if (y + r < h) {
      const uint8_t* in = wide.data() + static_cast<size_t>(y + r) * w;
      for (int x = 0; x < w; ++x) counts[static_cast<size_t>(x)] += in[x];
    }
    if (y - r - 1 >= 0) {
      const uint8_t* in = wide.data() + static_cast<size_t>(y - r - 1) * w;
      for (int x = 0; x < w; ++x) counts[static_cast<size_t>(x)] -= in[x];
    }
    uint8_t* out = tall.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) out[x] = counts[static_cast<size_t>(x)] > 0;
  }
  // The seed: the middle half's dark pixel nearest the middle.
  int sx = -1, sy = -1;
  long best = -1;
  for (int y = h / 4; y < h - h / 4; ++y)
    for (int x = w / 4; x < w - w / 4; ++x) {
      const long dx = 2 * x - w, dy = 2 * y - h, d = dx * dx + dy * dy;
      if (at(x, y) <= level && (best < 0 || d < best)) best = d, sx = x, sy = y;
    }
  if (sx < 0) return false;
  // 4-connected fill of the widened pixels; 2 marks a member.
  std::vector<int> stack(1, sy * w + sx);
  tall[static_cast<size_t>(sy) * w + sx] = 2;
  std::vector<int> lo(static_cast<size_t>(h), w), hi(static_cast<size_t>(h), -1);
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    const int x = i % w, y = i / w;
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return false;
    if (at(x, y) <= level) {
      lo[static_cast<size_t>(y)] = std::min(lo[static_cast<size_t>(y)], x);
      hi[static_cast<size_t>(y)] = std::max(hi[static_cast<size_t>(y)], x);
    }
    for (const int j : {i - 1, i + 1, i - w, i + w})
      if (tall[static_cast<size_t>(j)] == 1) {
        tall[static_cast<size_t>(j)] = 2;
        stack.push_back(j);
      }
  }
  pts->clear();
  for (int y = 0; y < h; ++y) {
    const int a = lo[static_cast<size_t>(y)], b = hi[static_cast<size_t>(y)];
    if (b < 0) continue;
    pts->push_back({a - 0.5, y - 0.5});
    pts->push_back({a - 0.5, y + 0.5});
    pts->push_back({b + 0.5, y - 0.5});
    pts->push_back({b + 0.5, y + 0.5});
  }
  return true;
}

}  // namespace

bool DetectDataMatrix(const Plane& crop, DataMatrixFound* out) {
  const int w = crop.width, h = crop.height;
  if (w < 12 || h < 12) return false;
  uint32_t histogram[256] = {0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ++histogram[crop.pixels[static_cast<size_t>(y) * w + x]];
  int level = OtsuLevel(histogram);
  const auto dark = [&](int x, int y) { return crop.pixels[static_cast<size_t>(y) * w + x] <= level; };
  // The box about the middle grown until each side runs over light only.
  int x0 = w / 2 - 1, x1 = w / 2 + 1, y0 = h / 2 - 1, y1 = h / 2 + 1;
  const auto rowDark = [&](int y, int a, int b) {
    for (int x = a; x <= b; ++x)
      if (dark(x, y)) return true;
    return false;
  };
  const auto colDark = [&](int x, int a, int b) {
    for (int y = a; y <= b; ++y)
      if (dark(x, y)) return true;
    return false;
  };
  // First out to the nearest dark (a symbol's middle may be light), no
  // further than a quarter of the crop.
  bool seen = false;
  while (!seen && x0 > w / 4 && y0 > h / 4 && x1 < w - 1 - w / 4 && y1 < h - 1 - h / 4) {
    --x0, --y0, ++x1, ++y1;
    seen = rowDark(y0, x0, x1) || rowDark(y1, x0, x1) || colDark(x0, y0, y1) || colDark(x1, y0, y1);
  }
  if (!seen) return false;
  for (bool grew = true; grew;) {
    grew = false;
    if (y0 > 0 && rowDark(y0, x0, x1)) --y0, grew = true;
    if (y1 < h - 1 && rowDark(y1, x0, x1)) ++y1, grew = true;
    if (x0 > 0 && colDark(x0, y0, y1)) --x0, grew = true;
    if (x1 < w - 1 && colDark(x1, y0, y1)) ++x1, grew = true;
  }
  std::vector<Point> pts;
  // Closed by light on every side, inside the crop; otherwise the dark
  // pixels joined to the middle's, at the middle's own level (clutter
  // around the quiet zone can move the whole crop's).
  const bool closed = !(rowDark(y0, x0, x1) || rowDark(y1, x0, x1) || colDark(x0, y0, y1) || colDark(x1, y0, y1));
  if (!closed) {
    uint32_t middle[256] = {0};
    for (int y = h / 4; y < h - h / 4; ++y)
      for (int x = w / 4; x < w - w / 4; ++x) ++middle[crop.pixels[static_cast<size_t>(y) * w + x]];
    level = OtsuLevel(middle);
    if (!JoinedOutline(crop, level, &pts)) return false;
  }
  // The cluster's outline: its pixels' outer corners at each row's ends.
  for (int y = y0; closed && y <= y1; ++y) {
    int a = -1, b = -1;
    for (int x = x0; x <= x1; ++x)
      if (dark(x, y)) {
        if (a < 0) a = x;
        b = x;
      }
    if (a < 0) continue;
    pts.push_back({a - 0.5, y - 0.5});
    pts.push_back({a - 0.5, y + 0.5});
    pts.push_back({b + 0.5, y - 0.5});
    pts.push_back({b + 0.5, y + 0.5});
  }
  const std::vector<Point> hull = Hull(pts);
  if (hull.size() < 4) return false;
  // The quad: the hull's farthest pair as one diagonal, and the points
  // farthest from it on either side as the other.
  size_t ia = 0, ib = 0;
  double far = -1;
  for (size_t i = 0; i < hull.size(); ++i)
    for (size_t j = i + 1; j < hull.size(); ++j) {
      const double d = std::hypot(hull[i].x - hull[j].x, hull[i].y - hull[j].y);
      if (d > far) far = d, ia = i, ib = j;
    }
  size_t ic = ia, id = ia;
  double most = 0, least = 0;
  for (size_t i = 0; i < hull.size(); ++i) {
    const double c = Cross(hull[ia], hull[ib], hull[i]);
    if (c > most) most = c, ic = i;
    if (c < least) least = c, id = i;
  }
  if (ic == ia || id == ia || far < 10) return false;
  // In order around: a, c, b, d.
  Point q[4] = {hull[ia], hull[ic], hull[ib], hull[id]};
  // Each side's share of dark along lines a little inside it: the finder's
  // sides are dark all along one of them, the timing sides half.
  const Point mid = {(q[0].x + q[1].x + q[2].x + q[3].x) / 4, (q[0].y + q[1].y + q[2].y + q[3].y) / 4};
  const auto share = [&](Point a, Point b) {
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const int n = std::max(16, static_cast<int>(2 * len));
    double most = 0;
    // Fractions of the side inwards (a module of 144 is 0.69% of it).
    for (double inset : {0.002, 0.0035, 0.005, 0.01, 0.02, 0.03}) {
      const Point a2 = {a.x + 2 * inset * (mid.x - a.x), a.y + 2 * inset * (mid.y - a.y)};
      const Point b2 = {b.x + 2 * inset * (mid.x - b.x), b.y + 2 * inset * (mid.y - b.y)};
      int on = 0;
      for (int k = 0; k < n; ++k) {
        const double t = (k + 0.5) / n;
        const int x = static_cast<int>(std::lround(a2.x + t * (b2.x - a2.x)));
        const int y = static_cast<int>(std::lround(a2.y + t * (b2.y - a2.y)));
        on += x >= 0 && y >= 0 && x < w && y < h && dark(x, y);
      }
      most = std::max(most, static_cast<double>(on) / n);
    }
    return most;
  };
  double shares[4];
  for (int i = 0; i < 4; ++i) shares[i] = share(q[i], q[(i + 1) % 4]);
  // The L: two neighbouring solid sides; side i runs from q[i] to q[i+1].
  int corner = -1;
  double best = 0.85;
  for (int i = 0; i < 4; ++i) {
    const double solid = std::min(shares[(i + 3) % 4], shares[i]);
    if (solid > best) best = solid, corner = i;
  }
  if (corner < 0) return false;
  // Reading order: the L's corner is bottom-left, its neighbours top-left
  // and bottom-right (top-left, top-right, bottom-right, bottom-left turn
  // clockwise on screen, y down).
  const Point bl = q[corner], n1 = q[(corner + 1) % 4], n3 = q[(corner + 3) % 4];
  // Seen from the bottom-left corner, top-left lies a quarter turn
  // anticlockwise on screen from bottom-right.
  const bool n1Right = Cross(bl, n1, n3) < 0;
  const Point tl = n1Right ? n3 : n1, br = n1Right ? n1 : n3;
  // The corner across from the L sits on light modules. Its two sides run
  // straight along the outline from top-left and from bottom-right up to
  // the last dark timing modules, so it lies where those lines cross; a
  // parallelogram's corner when they do not cross near there.
  Point tr = {tl.x + br.x - bl.x, tl.y + br.y - bl.y};
  out->parallelogram = tr;
  {
    const auto index = [&](Point p) {
      for (size_t i = 0; i < hull.size(); ++i)
        if (hull[i].x == p.x && hull[i].y == p.y) return i;
      return hull.size();
    };
    const size_t itl = index(tl), ibr = index(br), ibl = index(bl), n = hull.size();
    if (itl < n && ibr < n && ibl < n) {
      // The outline from top-left to bottom-right the way that misses
      // bottom-left.
      std::vector<Point> chain;
      for (int dir : {1, -1}) {
        chain.clear();
        bool missed = true;
        for (size_t i = itl;; i = (i + n + static_cast<size_t>(dir)) % n) {
          chain.push_back(hull[i]);
          if (i == ibr) break;
          if (i == ibl) missed = false;
        }
        if (missed) break;
      }
      // From one end, the farthest outline point that keeps every point
      // before it within a pixel of the line to it.
      const auto straight = [&](bool fromEnd) {
        const size_t m = chain.size();
        const auto at = [&](size_t k) { return chain[fromEnd ? m - 1 - k : k]; };
        size_t best = 1;
        for (size_t k = 2; k < m; ++k) {
          const Point a = at(0), b = at(k);
          const double len = std::hypot(b.x - a.x, b.y - a.y);
          bool ok = len > 0;
          for (size_t j = 1; j < k && ok; ++j) {
            const Point c = at(j);
            ok = std::fabs((c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x)) / len <= 1.0;
          }
          if (ok) best = k;
        }
        return at(std::min(best, m - 1));
      };
      if (chain.size() >= 3) {
        const Point pt = straight(false), pr = straight(true);
        const double ax = pt.x - tl.x, ay = pt.y - tl.y, bx = pr.x - br.x, by = pr.y - br.y;
        const double den = ax * by - ay * bx;
        if (std::fabs(den) > 1e-9) {
          const double u = ((br.x - tl.x) * by - (br.y - tl.y) * bx) / den;
          const Point cross = {tl.x + u * ax, tl.y + u * ay};
          const double side = std::hypot(br.x - bl.x, br.y - bl.y) + std::hypot(tl.x - bl.x, tl.y - bl.y);
          if (u > 1 && std::hypot(cross.x - tr.x, cross.y - tr.y) < 0.25 * side) tr = cross;
        }
      }
    }
  }
  const Point corners[4] = {tl, tr, br, bl};
  for (int i = 0; i < 4; ++i) out->corners[i] = corners[i];
  // The size: the one whose timing modules, sampled where that size puts
  // them, alternate best (sizes of another shape than the quad's left out).
  // (Under either placing of the top-right corner, the better.)
  const Point other[4] = {tl, out->parallelogram, br, bl};
  const Homography views[2] = {Homography::FromUnitSquare(corners), Homography::FromUnitSquare(other)};
  const Sampler at(crop);
  // Width over height, each the mean of two opposite sides (perspective
  // shortens the far ones).
  const double across = std::hypot(br.x - bl.x, br.y - bl.y) + std::hypot(tr.x - tl.x, tr.y - tl.y);
  const double down = std::hypot(tl.x - bl.x, tl.y - bl.y) + std::hypot(br.x - tr.x, br.y - tr.y);
  const double ratio = across / std::max(1.0, down);
  out->sizes.clear();
  std::vector<std::pair<double, const DataMatrixSize*>> scored;
  for (const DataMatrixSize& z : DataMatrixSizes()) {
    const double r = static_cast<double>(z.cols) / z.rows;
    if (r > 1.5 * ratio || r < ratio / 1.5) continue;
    double score = 0;
    for (const Homography& t : views) {
      if (!t.Valid()) continue;
      int agree = 0;
      const auto module = [&](int row, int col) {
        const Point p = t.Map((col + 0.5) / z.cols, (row + 0.5) / z.rows);
        const double v = at.At(p.x, p.y);
        return v >= 0 && v <= level;
      };
      for (int c = 0; c < z.cols; ++c) agree += module(0, c) == (c % 2 == 0);
      for (int r2 = 0; r2 < z.rows; ++r2) agree += module(r2, z.cols - 1) == (r2 % 2 == 1);
      score = std::max(score, static_cast<double>(agree) / (z.rows + z.cols));
    }
    scored.push_back({score, &z});
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& sc : scored)
    if (out->sizes.size() < 3 && sc.first > 0.8) out->sizes.push_back(sc.second);
  return !out->sizes.empty();
}

}  // namespace reader
}  // namespace TavoCamImgSDK
