// The census: the input halved, the gradient structure tensor of each cell
// of that copy (kernels/CensusRows), bar-like cells joined into regions and
// confirmed by counting bars across them, and QR finder patterns looked for
// along every third row near cells with edges, confirmed down a column and
// grouped into codes. Takes the input plane, hands on Candidates.
#include "reader/Census.h"

#include <algorithm>
#include <cmath>

#include "kernels/CensusRows.h"
#include "reader/Geometry.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

constexpr int kCell = 16;  // input pixels per cell side (8 of the halved copy)
constexpr double kCellPixels = kernels::kCensusCell * kernels::kCensusCell;
// Mean squared gradient per pixel of the halved copy (the kernel's
// gradients are twice the mean difference: these are 4 times the squared
// grey-level steps).
constexpr double kBarEnergy = 240;  // with coherence above kBarCoherence
constexpr double kBarCoherence = 0.7;
constexpr double kBusyEnergy = 1200;  // with coherence below kBusyCoherence
constexpr double kBusyCoherence = 0.6;
constexpr double kDimBusyEnergy = kBusyEnergy / 4;
constexpr double kEdgeEnergy = 160;  // a cell the finder search looks through
// Cells at or below kEdgeEnergy keep no coherence, which the dim blocks test.
static_assert(kDimBusyEnergy > kEdgeEnergy, "dim blocks need the cells' coherence");
constexpr int kMinContrast = 16;  // grey levels between the darkest and lightest cell means around
constexpr int kMinBars = 10;
constexpr double kMinSpread = 0.1;
constexpr int kMaxBars = 140;  // more is texture: a 24-character Code 39 has 130
constexpr int kMaxBlockCells = 40;
constexpr double kMinBlockFill = 0.4;  // a square turned 45 degrees fills half its box

struct Segment {
  double t0, t1;  // the first and last bar's start
  int bars;
  double spread;  // of the pitch from bar to bar: deviation over mean
};
constexpr int kFinderRowStep = 3;
constexpr size_t kMaxFinders = 256;

// Whether 5 runs read 1:1:3:1:1 (blur and the threshold move the edges, so
// each run may be off by most of a module).
bool FinderRatios(const uint16_t* r, int total) {
  // The centre run's share first, in integers (most runs fail it).
  if (total < 10 || 7 * r[2] < 2 * total) return false;
  const double u = total / 7.0;
  for (int i : {0, 1, 3, 4})
    if (r[i] < 0.4 * u || r[i] > 2.0 * u) return false;
  return r[2] >= 2.0 * u && r[2] <= 4.5 * u;
}

// Whether the line from 3 modules past a to 3 short of b, `off` modules
// towards c, reads as a QR code's timing pattern does: from ring to
// separator, the timing modules, separator to ring, d - 6 changes in all,
// and the runs between the rings of one length, but for one (noise).
// Texture with finder-like blocks in it has runs of uneven length there,
// and flickers where the line follows the edge between two rows of blocks.
// Positions go by the fraction of the way from a to b, so perspective only
// stretches the runs a little; the module goes from a's to b's.
bool TimingLine(const Plane& input, Point a, double ma, Point b, double mb, Point c, double off) {
  const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
  const double lb = std::hypot(bx, by), lc = std::hypot(cx, cy), module = 0.5 * (ma + mb);
  if (!(module > 0) || lb <= 0 || lc <= 0) return false;
  const double d = lb / module;  // modules from centre to centre
  constexpr int kPerModule = 8;
  constexpr int kMaxSamples = 512;
  const int n = static_cast<int>(kPerModule * (d - 6)) + 1;
  if (d < 12 || n > kMaxSamples) return false;
  const double ox = off * cx / lc, oy = off * cy / lc;
  float p[kMaxSamples];
  float lo = 255, hi = 0;
  for (int k = 0; k < n; ++k) {
    const double f = (3 + static_cast<double>(k) / kPerModule) / d;
    const double m = ma + f * (mb - ma);
    const double v = Sample(input, a.x + f * bx + m * ox, a.y + f * by + m * oy);
    if (v < 0) return false;
    p[k] = static_cast<float>(v);
    lo = std::min(lo, p[k]), hi = std::max(hi, p[k]);
  }
  if (hi - lo < kMinContrast / 2) return false;
  const float mid = 0.5f * (lo + hi), hyst = 0.15f * (hi - lo);
  bool dark = p[0] < mid;
  int changes[kMaxSamples];
  int count = 0;
  for (int k = 1; k < n; ++k) {
    if (dark ? p[k] > mid + hyst : p[k] < mid - hyst) {
      dark = !dark;
      changes[count++] = k;
    }
  }
  const double expected = d - 6;
  if (count < 0.75 * expected || count > 1.5 * expected + 2) return false;
  int runs[kMaxSamples];
  for (int i = 1; i < count; ++i) runs[i - 1] = changes[i] - changes[i - 1];
  std::nth_element(runs, runs + (count - 1) / 2, runs + count - 1);
  const double median = runs[(count - 1) / 2];
  if (median < 0.7 * kPerModule || median > 1.4 * kPerModule) return false;
  int uneven = 0;
  for (int i = 0; i + 1 < count; ++i) uneven += runs[i] < 0.65 * median || runs[i] > 1.45 * median;
  return uneven <= (count >= 12 ? 1 : 0);
}

// Whether a QR code's timing pattern joins the finders centred at a and b,
// along the outer row of their rings on c's side (3 modules from the
// centres). The module that the finders give is an average over their
// width and height, and perspective can stretch one against the other, so
// lines from 2 to 4.5 modules out, a quarter module apart, are tried; one
// that reads it is enough (small blurred modules leave one).
bool Timing(const Plane& input, Point a, double ma, Point b, double mb, Point c) {
  for (int quarter = 8; quarter <= 18; ++quarter)
    if (TimingLine(input, a, ma, b, mb, c, 0.25 * quarter)) return true;
  return false;
}

// One line's samples, bar starts and scratch, kept from line to line.
struct BarLine {
  std::vector<double> profile, at, starts;
  std::vector<double> lo, hi, fmin, fmax, bmin, bmax;
};

// Where dark bars start along the line c + t u + v_off v, t in [t0, t1):
// dark and light against the profile's own neighbourhood (a code's
// contrast can be far below that of the texture around it).
void BarStarts(const Plane& input, Point c, double ux, double uy, double vx, double vy, double t0, double t1,
               double off, BarLine* line) {
  std::vector<double>& p = line->profile;
  std::vector<double>& at = line->at;
  std::vector<double>* starts = &line->starts;
  starts->clear();
  // At most this many samples (t steps by 1 from t0 while below t1).
  const size_t most = t1 > t0 ? static_cast<size_t>(t1 - t0) + 2 : 0;
  if (p.size() < most) p.resize(most), at.resize(most);
  const Sampler sample(input);
  const double ox = off * vx, oy = off * vy;
  double* const pp = p.data();
  double* const ap = at.data();
  int n = 0;
  for (double t = t0; t < t1; t += 1) {
    const double s = sample.At(c.x + t * ux + ox, c.y + t * uy + oy);
    if (s < 0) continue;
    pp[n] = s;
    ap[n] = t;
    ++n;
  }
  // The darkest and lightest sample within 8 either way, for every sample
  // at a few steps each (van Herk): running extremes forward and backward
  // within blocks of the window's width, over the profile padded so that the
  // window stops at its ends.
  constexpr int kReach = 8, kWidth = 2 * kReach + 1;
  const int m = n + 2 * kReach;
  const size_t sm = static_cast<size_t>(m);
  std::vector<double>&lo = line->lo, &hi = line->hi;
  std::vector<double>&fmin = line->fmin, &fmax = line->fmax, &bmin = line->bmin, &bmax = line->bmax;
  for (std::vector<double>* v : {&lo, &hi, &fmin, &fmax, &bmin, &bmax})
    if (v->size() < sm) v->resize(sm);
  for (int k = 0; k < kReach; ++k) {
    lo[static_cast<size_t>(k)] = lo[static_cast<size_t>(n + kReach + k)] = 256;
    hi[static_cast<size_t>(k)] = hi[static_cast<size_t>(n + kReach + k)] = -1;
  }
  for (int i = 0; i < n; ++i)
    lo[static_cast<size_t>(i + kReach)] = hi[static_cast<size_t>(i + kReach)] = p[static_cast<size_t>(i)];
  for (int b = 0; b < m; b += kWidth) {
    const int e = std::min(b + kWidth, m);
    double a = lo[static_cast<size_t>(b)], z = hi[static_cast<size_t>(b)];
    fmin[static_cast<size_t>(b)] = a, fmax[static_cast<size_t>(b)] = z;
    for (int k = b + 1; k < e; ++k) {
      a = std::min(a, lo[static_cast<size_t>(k)]), z = std::max(z, hi[static_cast<size_t>(k)]);
      fmin[static_cast<size_t>(k)] = a, fmax[static_cast<size_t>(k)] = z;
    }
    a = lo[static_cast<size_t>(e - 1)], z = hi[static_cast<size_t>(e - 1)];
    bmin[static_cast<size_t>(e - 1)] = a, bmax[static_cast<size_t>(e - 1)] = z;
    for (int k = e - 2; k >= b; --k) {
      a = std::min(a, lo[static_cast<size_t>(k)]), z = std::max(z, hi[static_cast<size_t>(k)]);
      bmin[static_cast<size_t>(k)] = a, bmax[static_cast<size_t>(k)] = z;
    }
  }
  bool dark = false;
  for (int i = 0; i < n; ++i) {
    const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(i + kWidth - 1);
    const double low = std::min(bmin[a], fmin[b]), high = std::max(bmax[a], fmax[b]);
    if (high - low < kMinContrast / 2) continue;
    const double mid = 0.5 * (low + high), hyst = 0.2 * (high - low), s = p[a];
    if (!dark && s < mid - hyst) {
      dark = true;
      starts->push_back(at[a]);
    } else if (dark && s > mid + hyst) {
      dark = false;
    }
  }
}

// Bar starts split where a gap passes 3.5 times the median pitch: inside a
// code no space is wider than 4 modules, and quiet zones are 7 and more.
void Segments(const std::vector<double>& starts, std::vector<Segment>* out) {
  out->clear();
  if (starts.size() < 2) return;
  std::vector<double> gaps;
  for (size_t i = 1; i < starts.size(); ++i) gaps.push_back(starts[i] - starts[i - 1]);
  std::vector<double> sorted = gaps;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const double limit = std::max(3.5 * sorted[sorted.size() / 2], 6.0);
  Segment g{starts[0], starts[0], 1, 0};
  double sum = 0, sq = 0;
  const auto close = [&]() {
    const int n = g.bars - 1;
    if (n > 1) {
      const double mean = sum / n;
      g.spread = std::sqrt(std::max(0.0, sq / n - mean * mean)) / mean;
    }
    out->push_back(g);
  };
  for (size_t i = 1; i < starts.size(); ++i) {
    const double gap = gaps[i - 1];
    if (gap > limit) {
      close();
      g = {starts[i], starts[i], 0, 0};
      sum = sq = 0;
    } else {
      sum += gap, sq += gap * gap;
    }
    g.t1 = starts[i];
    ++g.bars;
  }
  close();
}

// Strongest first; ties by place, so the order never depends on the sort.
// (Not std::stable_sort: it asks for a buffer with nothrow new.)
void SortByStrength(std::vector<Candidate>* out, size_t from) {
  std::sort(out->begin() + static_cast<std::ptrdiff_t>(from), out->end(), [](const Candidate& a, const Candidate& b) {
    if (a.strength != b.strength) return a.strength > b.strength;
    return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0;
  });
}

}  // namespace

void Census::Run(const Plane& input, std::vector<Candidate>* out) {
  out->clear();
  any_sign_ = false;
  finders_.clear();
  Cells(input);
  if (gw_ < 1 || gh_ < 1) return;
  Finders(input, out);
  Bars(input, out);
  FindBlocks(input, BlockCells::kBusy, &blocks_);
}

const std::vector<Candidate>& Census::StackedBlocks(const Plane& input) {
  FindBlocks(input, BlockCells::kStacked, &stacked_);
  return stacked_;
}

const std::vector<Candidate>& Census::DimBlocks(const Plane& input) {
  FindBlocks(input, BlockCells::kDim, &dim_);
  return dim_;
}

void Census::FindBlocks(const Plane& input, BlockCells cells, std::vector<Candidate>* out) {
  out->clear();
  const bool stacked = cells == BlockCells::kStacked;
  const auto member = [&](const Cell& c) {
    if (cells == BlockCells::kDim) return c.energy > kDimBusyEnergy && c.coherence < kBusyCoherence;
    return c.busy || (stacked && c.bar);
  };
  const int gw = gw_, gh = gh_;
  std::vector<int>& label = block_label_;
  label.assign(cells_.size(), -1);
  struct At {
    int x, y;
  };
  std::vector<At> stack;
  for (int iy = 0; iy < gh; ++iy)
    for (int ix = 0; ix < gw; ++ix) {
      const size_t i = static_cast<size_t>(iy) * gw + ix;
      if (!member(cells_[i]) || label[i] >= 0) continue;
      int x0 = ix, x1 = ix, y0 = iy, y1 = iy, n = 0;
      label[i] = static_cast<int>(i);
      stack.assign(1, At{ix, iy});
      while (!stack.empty()) {
        const At k = stack.back();
        stack.pop_back();
        ++n;
        x0 = std::min(x0, k.x), x1 = std::max(x1, k.x), y0 = std::min(y0, k.y), y1 = std::max(y1, k.y);
        static const int kStep[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& d : kStep) {
          const int nx = k.x + d[0], ny = k.y + d[1];
          if (nx < 0 || ny < 0 || nx >= gw || ny >= gh) continue;
          const size_t m = static_cast<size_t>(ny) * gw + nx;
          if (!member(cells_[m]) || label[m] >= 0) continue;
          label[m] = static_cast<int>(i);
          stack.push_back(At{nx, ny});
        }
      }
      const int w = x1 - x0 + 1, h = y1 - y0 + 1;
      // A symbol of 10 modules of 3 pixels fills about two cells; one of
      // 144 modules of 4 pixels, 36 across.
      if (n < 2 || w > kMaxBlockCells || h > kMaxBlockCells) continue;
      if (std::max(w, h) > (stacked ? 8 : 4) * std::min(w, h) + 1) continue;
      const double fill = static_cast<double>(n) / (w * h);
      if (fill < kMinBlockFill) continue;
      // Closed by its quiet zone: few busy cells on the ring around it.
      int ring = 0, busy = 0;
      for (int y = y0 - 1; y <= y1 + 1; ++y)
        for (int x = x0 - 1; x <= x1 + 1; ++x) {
          if (y >= y0 && y <= y1 && x >= x0 && x <= x1) continue;
          ++ring;
          if (x >= 0 && y >= 0 && x < gw && y < gh && member(cells_[static_cast<size_t>(y) * gw + x])) ++busy;
        }
      if (busy * 4 > ring) continue;
      Candidate c;
      c.x0 = std::max(0, (x0 - 2) * kCell);
      c.y0 = std::max(0, (y0 - 2) * kCell);
      c.x1 = std::min(input.width, (x1 + 3) * kCell);
      c.y1 = std::min(input.height, (y1 + 3) * kCell);
      c.strength = fill * n;
      out->push_back(c);
    }
  std::sort(out->begin(), out->end(), [](const Candidate& a, const Candidate& b) { return a.strength > b.strength; });
  if (out->size() > kMaxBlocks) out->resize(kMaxBlocks);
}

void Census::Cells(const Plane& input) {
  Halve(input, &half_);
  const int hw = half_.plane.width, hh = half_.plane.height;
  const int n = static_cast<int>(kernels::kCensusCell);
  gw_ = hw > 1 ? (hw - 1) / n : 0;
  gh_ = hh > 1 ? (hh - 1) / n : 0;
  cells_.assign(static_cast<size_t>(std::max(gw_, 0)) * std::max(gh_, 0), Cell{});
  if (gw_ < 1 || gh_ < 1) return;
  const size_t gw = static_cast<size_t>(gw_);
  xx_.resize(gw), yy_.resize(gw), sum_.resize(gw), xy_.resize(gw);
  for (int cy = 0; cy < gh_; ++cy) {
    std::fill(xx_.begin(), xx_.end(), 0u), std::fill(yy_.begin(), yy_.end(), 0u);
    std::fill(sum_.begin(), sum_.end(), 0u), std::fill(xy_.begin(), xy_.end(), 0);
    for (int r = 0; r < n; ++r) {
      const uint8_t* row = half_.plane.pixels + static_cast<size_t>(cy * n + r) * hw;
      kernels::CensusTensorRow(row, row + hw, xx_.data(), yy_.data(), xy_.data(), sum_.data(), gw);
    }
    for (int cx = 0; cx < gw_; ++cx) {
      Cell& c = cells_[static_cast<size_t>(cy) * gw + cx];
      const double xx = xx_[cx], yy = yy_[cx], xy = xy_[cx], s = xx + yy;
      c.energy = static_cast<float>(s / kCellPixels);
      c.mean = static_cast<uint8_t>((sum_[cx] + 32) / 64);
      if (c.energy <= kEdgeEnergy) continue;
      const double coherence = std::sqrt((xx - yy) * (xx - yy) + 4 * xy * xy) / s;
      c.coherence = static_cast<float>(coherence);
      c.bar = c.energy > kBarEnergy && coherence > kBarCoherence;
      c.busy = c.energy > kBusyEnergy && coherence < kBusyCoherence;
      if (c.bar) {
        double angle = 0.5 * std::atan2(2 * xy, xx - yy);
        if (angle < 0) angle += kPi;
        c.angle = static_cast<float>(angle);
      }
    }
  }
  // The finder search's threshold: midway between the darkest and the
  // lightest cell mean within two cells (a finder's dark centre can fill a
  // cell), and none where that neighbourhood is flat.
  // (A window cut by the grid's edge is the same as one over the edge cell
  // repeated: the row of means padded so, and the edge rows taken again.)
  std::vector<uint8_t>& lo = lo_;
  std::vector<uint8_t>& hi = hi_;
  lo.resize(cells_.size()), hi.resize(cells_.size());
  std::vector<uint8_t>& row = means_;
  row.resize(gw + 4);
  for (int cy = 0; cy < gh_; ++cy) {
    const Cell* cells = cells_.data() + static_cast<size_t>(cy) * gw;
    for (size_t k = 0; k < gw; ++k) row[k + 2] = cells[k].mean;
    row[0] = row[1] = row[2];
    row[gw + 2] = row[gw + 3] = row[gw + 1];
    uint8_t* l = lo.data() + static_cast<size_t>(cy) * gw;
    uint8_t* h = hi.data() + static_cast<size_t>(cy) * gw;
    for (size_t cx = 0; cx < gw; ++cx) {
      const uint8_t* m = row.data() + cx;
      l[cx] = std::min(std::min(std::min(m[0], m[1]), std::min(m[2], m[3])), m[4]);
      h[cx] = std::max(std::max(std::max(m[0], m[1]), std::max(m[2], m[3])), m[4]);
    }
  }
  for (int cy = 0; cy < gh_; ++cy) {
    size_t r[5];
    for (int k = 0; k < 5; ++k) r[k] = static_cast<size_t>(std::min(std::max(cy - 2 + k, 0), gh_ - 1)) * gw;
    Cell* cells = cells_.data() + static_cast<size_t>(cy) * gw;
    for (size_t cx = 0; cx < gw; ++cx) {
      const int a = std::min(std::min(std::min(lo[r[0] + cx], lo[r[1] + cx]), std::min(lo[r[2] + cx], lo[r[3] + cx])),
                             lo[r[4] + cx]);
      const int b = std::max(std::max(std::max(hi[r[0] + cx], hi[r[1] + cx]), std::max(hi[r[2] + cx], hi[r[3] + cx])),
                             hi[r[4] + cx]);
      cells[cx].level = b - a >= kMinContrast ? static_cast<uint8_t>((a + b + 1) / 2) : 0;
    }
  }
}

bool Census::FinderAlong(const Plane& input, int x, int y, int dx, int dy, int total, int level, bool inverted,
                         double* centre, int* along) const {
  const int w = input.width, h = input.height;
  const auto dark = [&](int k) {
    return (input.pixels[static_cast<size_t>(y + k * dy) * w + x + k * dx] < level) != inverted;
  };
  if (!dark(0)) return false;
  // Steps to the plane's edge each way (a diagonal step crosses a finder's
  // ring as a row does: 7 modules of steps in all).
  const int reach = total + total / 2;
  const auto room = [&](int sx, int sy) {
    int r = reach;
    if (sy) r = std::min(r, sy > 0 ? h - 1 - y : y);
    if (sx) r = std::min(r, sx > 0 ? w - 1 - x : x);
    return r;
  };
  const int lo = -room(-dx, -dy), hi = room(dx, dy);
  // The centre run, then two runs before and two after.
  int top = 0, bottom = 0;
  while (top > lo && dark(top - 1)) --top;
  while (bottom < hi && dark(bottom + 1)) ++bottom;
  uint16_t r[5];
  r[2] = static_cast<uint16_t>(bottom - top + 1);
  int edge = top;
  for (int k : {1, 0}) {
    const bool want = k == 0;  // run 1 light, run 0 dark
    int start = edge;
    while (start > lo && dark(start - 1) == want) --start;
    if (start == lo || start == edge) return false;
    r[k] = static_cast<uint16_t>(edge - start);
    edge = start;
  }
  edge = bottom;
  for (int k : {3, 4}) {
    const bool want = k == 4;
    int end = edge;
    while (end < hi && dark(end + 1) == want) ++end;
    if (end == hi || end == edge) return false;
    r[k] = static_cast<uint16_t>(end - edge);
    edge = end;
  }
  const int t = r[0] + r[1] + r[2] + r[3] + r[4];
  if (!FinderRatios(r, t) || t * 2 < total || t > 2 * total) return false;
  *centre = 0.5 * (top + bottom);
  *along = t;
  return true;
}

void Census::Finders(const Plane& input, std::vector<Candidate>* out) {
  const int w = input.width, h = input.height;
  const int blocks = (w + kCell - 1) / kCell;
  levels_.resize(static_cast<size_t>(blocks));
  runs_.resize(static_cast<size_t>(w) + 1);
  const auto cell = [&](int cx, int cy) -> const Cell& {
    return cells_[static_cast<size_t>(std::min(cy, gh_ - 1)) * gw_ + std::min(cx, gw_ - 1)];
  };
  // Blocks with edges in or beside them, per row of cells (made once for
  // the rows of search that it holds).
  searched_.resize(static_cast<size_t>(blocks));
  int searched_cy = -1;
  for (int y = 1; y < h - 1; y += kFinderRowStep) {
    const int cy = y / kCell;
    if (cy != searched_cy) {
      searched_cy = cy;
      for (int b = 0; b < blocks; ++b) levels_[b] = cell(b, cy).level;
      for (int k = 0; k < blocks; ++k) {
        bool edges = false;
        for (int j = std::max(k - 1, 0); j <= std::min(k + 1, blocks - 1); ++j)
          edges = edges || cell(j, cy).energy > kEdgeEnergy;
        searched_[static_cast<size_t>(k)] = edges && levels_[k] > 0;
      }
    }
    const uint8_t* row = input.pixels + static_cast<size_t>(y) * w;
    // Spans of such blocks.
    int b = 0;
    while (b < blocks) {
      const auto searched = [&](int k) { return searched_[static_cast<size_t>(k)] != 0; };
      if (!searched(b)) {
        ++b;
        continue;
      }
      const int b0 = b;
      while (b < blocks && searched(b)) ++b;
      const int x0 = b0 * kCell, x1 = std::min(b * kCell, w);
      bool first_dark = false;
      const size_t count =
          kernels::RunsRow(row + x0, levels_.data() + b0, runs_.data(), static_cast<size_t>(x1 - x0), &first_dark);
      int x = x0;
      for (size_t i = 0; i + 5 <= count; x += runs_[i], ++i) {
        const bool dark_first = first_dark != ((i & 1) != 0);
        const uint16_t* r = runs_.data() + i;
        const int total = r[0] + r[1] + r[2] + r[3] + r[4];
        if (!FinderRatios(r, total)) continue;
        // The runs' middles: every dark one clearly darker than every light
        // one (not noise about the level). Their midpoint is the finder's
        // own level for the check down the column: the cells' level can sit
        // above a dim quiet zone.
        int darkest = 0, lightest = 255, sum_dark = 0, sum_light = 0;
        for (int k = 0, at = x; k < 5; at += r[k], ++k) {
          const int v = row[at + r[k] / 2];
          if ((k % 2 == 0) == dark_first) {
            darkest = std::max(darkest, v), sum_dark += v;
          } else {
            lightest = std::min(lightest, v), sum_light += v;
          }
        }
        if (lightest - darkest < kMinContrast / 2) continue;
        const int ndark = dark_first ? 3 : 2;
        const int level = (sum_dark * (5 - ndark) + sum_light * ndark) / (2 * ndark * (5 - ndark));
        const int xc = x + r[0] + r[1] + r[2] / 2;
        double yc = 0;
        int vt = 0;
        if (!FinderAlong(input, xc, y, 0, 1, total, level, !dark_first, &yc, &vt)) continue;
        yc += y;
        const double module = (total + vt) / 14.0;
        const double fx = x + r[0] + r[1] + 0.5 * r[2];
        Finder* into = nullptr;
        for (Finder& f : finders_) {
          if (f.inverted != !dark_first) continue;
          const double reach = 2 * std::max(f.module, module), dx = f.x - fx, dy = f.y - yc;
          if (std::fabs(dx) < reach && std::fabs(dy) < reach && std::hypot(dx, dy) < reach) {
            into = &f;
            break;
          }
        }
        if (into == nullptr && finders_.size() >= kMaxFinders) continue;
        // Both diagonals too, until one row of the finder reads so: any
        // line through a finder's middle crosses its rings 1:1:3:1:1, while
        // texture that reads so along a row and a column seldom does along
        // the diagonals as well.
        bool diagonal = into != nullptr && into->diagonal;
        if (!diagonal) {
          const int yi = static_cast<int>(yc);
          double dc = 0;
          int dt = 0;
          diagonal = FinderAlong(input, xc, yi, 1, 1, total, level, !dark_first, &dc, &dt) &&
                     FinderAlong(input, xc, yi, -1, 1, total, level, !dark_first, &dc, &dt);
        }
        if (into != nullptr) {
          Finder& f = *into;
          f.x = (f.x * f.hits + fx) / (f.hits + 1);
          f.y = (f.y * f.hits + yc) / (f.hits + 1);
          f.module = (f.module * f.hits + module) / (f.hits + 1);
          ++f.hits;
          f.diagonal = diagonal;
        } else {
          finders_.push_back({fx, yc, module, !dark_first, 1, diagonal});
        }
      }
    }
  }
  if (!finders_.empty()) any_sign_ = true;
  // Finders of one code: same polarity and module size, within the span of
  // a version 10 code, seen twice or more each.
  std::sort(finders_.begin(), finders_.end(), [](const Finder& a, const Finder& b) { return a.hits > b.hits; });
  std::vector<bool> used(finders_.size(), false);
  const size_t before = out->size();
  for (size_t i = 0; i < finders_.size(); ++i) {
    if (used[i] || !Seen(finders_[i])) continue;
    used[i] = true;
    const Finder& f = finders_[i];
    double x0 = f.x, x1 = f.x, y0 = f.y, y1 = f.y, module = f.module;
    int members = 1, hits = f.hits;
    std::vector<const Finder*> group(1, &f);
    for (size_t j = i + 1; j < finders_.size(); ++j) {
      const Finder& g = finders_[j];
      if (used[j] || g.inverted != f.inverted || !Seen(g)) continue;
      const double ratio = g.module / f.module;
      const double d = std::hypot(g.x - f.x, g.y - f.y);
      const double m = std::max(f.module, g.module);
      if (ratio < 0.6 || ratio > 1.7 || d > 60 * m || d < 10 * m) continue;
      used[j] = true;
      x0 = std::min(x0, g.x), x1 = std::max(x1, g.x), y0 = std::min(y0, g.y), y1 = std::max(y1, g.y);
      module = (module * members + g.module) / (members + 1);
      ++members;
      hits += g.hits;
      group.push_back(&g);
    }
    // Three finders that stand as a code's do: two sides of like length at
    // about a right angle from the corner finder (perspective bends both);
    // texture and data modules can add finders that do not. The fourth
    // corner, without a finder, completes the box.
    bool shaped = false;
    const size_t n = std::min<size_t>(group.size(), 8);
    for (size_t i = 0; i < n && !shaped; ++i) {
      for (size_t j = i + 1; j < n && !shaped; ++j) {
        for (size_t k = j + 1; k < n && !shaped; ++k) {
          const Finder* t[3] = {group[i], group[j], group[k]};
          for (int corner = 0; corner < 3 && !shaped; ++corner) {
            const Finder* b = t[corner];
            const Finder* p = t[(corner + 1) % 3];
            const Finder* q = t[(corner + 2) % 3];
            const double ax = p->x - b->x, ay = p->y - b->y, cx = q->x - b->x, cy = q->y - b->y;
            const double la = std::hypot(ax, ay), lc = std::hypot(cx, cy);
            if (la <= 0 || lc <= 0 || la > 1.6 * lc || lc > 1.6 * la || std::fabs(ax * cx + ay * cy) > 0.5 * la * lc)
              continue;
            const Point pb{b->x, b->y}, pp{p->x, p->y}, pq{q->x, q->y};
            if (!Timing(input, pb, b->module, pp, p->module, pq) || !Timing(input, pb, b->module, pq, q->module, pp))
              continue;
            shaped = true;
            const double px = p->x + q->x - b->x, py = p->y + q->y - b->y;
            x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
          }
        }
      }
    }
    // Blur can hide a finder from the rows that zbar's own scan still
    // finds: two clear ones, a code's width apart, stand for a code whose
    // third may lie on either side.
    double pad = 8 * module;
    bool weak = false;
    if (!shaped && group.size() >= 2 && group[0]->hits >= 3 && group[1]->hits >= 3) {
      const double d = std::hypot(group[1]->x - group[0]->x, group[1]->y - group[0]->y);
      if (d < 14 * module || d > 40 * module) continue;
      shaped = true;
      weak = true;
      pad += d;
    }
    if (!shaped) continue;
    Candidate c;
    c.bars = false;
    c.inverted = f.inverted;
    c.weak = weak;
    c.module = module;
    c.strength = members * 1000 + hits;
    c.x0 = std::max(0, static_cast<int>(std::floor(x0 - pad)));
    c.y0 = std::max(0, static_cast<int>(std::floor(y0 - pad)));
    c.x1 = std::min(w, static_cast<int>(std::ceil(x1 + pad)));
    c.y1 = std::min(h, static_cast<int>(std::ceil(y1 + pad)));
    if (c.x1 - c.x0 >= 8 && c.y1 - c.y0 >= 8) out->push_back(c);
  }
  SortByStrength(out, before);
}

void Census::Bars(const Plane& input, std::vector<Candidate>* out) {
  const int gw = gw_, gh = gh_;
  struct At {
    int x, y;  // in cells
  };
  std::vector<int> label(cells_.size(), -1);
  std::vector<At> stack, members;
  BarLine scan, scan_over;
  std::vector<Segment> segments;
  const size_t before = out->size();
  for (int iy = 0; iy < gh; ++iy)
    for (int ix = 0; ix < gw; ++ix) {
      const size_t i = static_cast<size_t>(iy) * gw + ix;
      if (cells_[i].busy) {
        if ((ix + 1 < gw && cells_[i + 1].busy) || (iy + 1 < gh && cells_[i + gw].busy)) any_sign_ = true;
      }
      if (!cells_[i].bar || label[i] >= 0) continue;
      members.clear();
      label[i] = static_cast<int>(i);
      stack.assign(1, At{ix, iy});
      while (!stack.empty()) {
        const At k = stack.back();
        stack.pop_back();
        members.push_back(k);
        const int kx = k.x, ky = k.y;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = kx + dx, ny = ky + dy;
            if (nx < 0 || ny < 0 || nx >= gw || ny >= gh) continue;
            const size_t m = static_cast<size_t>(ny) * gw + nx;
            if (!cells_[m].bar || label[m] >= 0) continue;
            // Against the first cell's angle, so that texture cannot drift
            // a region across the frame.
            double d = std::fabs(cells_[m].angle - cells_[i].angle);
            d = std::min(d, kPi - d);
            if (d > 0.3) continue;
            label[m] = static_cast<int>(i);
            stack.push_back(At{nx, ny});
          }
        }
      }
      if (members.size() >= 2) any_sign_ = true;
      if (members.size() < 3) continue;
      double c2 = 0, s2 = 0;
      Point c;
      for (const At& k : members) {
        const double a = cells_[static_cast<size_t>(k.y) * gw + k.x].angle;
        c2 += std::cos(2.0 * a);
        s2 += std::sin(2.0 * a);
        c.x += (k.x + 0.5) * kCell;
        c.y += (k.y + 0.5) * kCell;
      }
      c.x /= members.size(), c.y /= members.size();
      double angle = 0.5 * std::atan2(s2, c2);
      if (angle < 0) angle += kPi;
      const double ux = std::cos(angle), uy = std::sin(angle), vx = -uy, vy = ux;
      double u0 = 1e18, u1 = -1e18, v0 = 1e18, v1 = -1e18;
      for (const At& k : members) {
        const double dx = (k.x + 0.5) * kCell - c.x, dy = (k.y + 0.5) * kCell - c.y;
        const double u = dx * ux + dy * uy, v = dx * vx + dy * vy;
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
      }
      // Lines across the bars, two cells apart over the region's height (a
      // region can hold texture beside a code, or two codes); on each, the
      // runs of bars between quiet zones are the codes.
      const double halfV = 0.7 * (v1 - v0) + 1.5 * kCell;
      const int lines = std::min(16, std::max(3, static_cast<int>((v1 - v0) / (2 * kCell)) + 1));
      const size_t first = out->size();
      for (int line = 0; line < lines; ++line) {
        const double mv = v0 + (v1 - v0) * (line + 0.5) / lines;
        BarStarts(input, c, ux, uy, vx, vy, u0 - 2 * kCell, u1 + 2 * kCell, mv, &scan);
        const std::vector<double>& starts = scan.starts;
        Segments(starts, &segments);
        bool over = false;  // the line a few pixels over, made once it is needed
        for (const Segment& g : segments) {
          // Bars of a code stand 2 to 8 modules apart; evenly spaced ones are
          // stripes.
          if (g.bars < kMinBars || g.bars > kMaxBars || g.spread < kMinSpread) continue;
          const double mu = 0.5 * (g.t0 + g.t1);
          const Point centre = {c.x + mu * ux + mv * vx, c.y + mu * uy + mv * vy};
          // Already proposed: both ends of these bars inside an earlier box.
          const Point a = {c.x + g.t0 * ux + mv * vx, c.y + g.t0 * uy + mv * vy};
          const Point b = {c.x + g.t1 * ux + mv * vx, c.y + g.t1 * uy + mv * vy};
          const auto inside = [](const Candidate& k, Point p) {
            return p.x >= k.x0 && p.x < k.x1 && p.y >= k.y0 && p.y < k.y1;
          };
          const bool seen = std::any_of(out->begin() + static_cast<std::ptrdiff_t>(first), out->end(),
                                        [&](const Candidate& k) { return inside(k, a) && inside(k, b); });
          if (seen) continue;
          // A code's bars run on along their length: most bars of the line
          // also start on a line a few pixels over (text and texture do not).
          if (!over) {
            BarStarts(input, c, ux, uy, vx, vy, u0 - 2 * kCell, u1 + 2 * kCell, mv + 4, &scan_over);
            over = true;
          }
          int same = 0;
          for (double t : starts) {
            if (t < g.t0 || t > g.t1) continue;
            const std::vector<double>& nearby = scan_over.starts;
            const auto near = std::lower_bound(nearby.begin(), nearby.end(), t - 3.0);
            if (near != nearby.end() && *near <= t + 3.0) ++same;
          }
          if (same * 10 < g.bars * 4) continue;
          // Quiet zones, and the bars that end a code and fell short of the
          // threshold.
          const double length = g.t1 - g.t0, pad = std::max(2.0 * kCell, 0.25 * length);
          Candidate cand;
          cand.bars = true;
          cand.angle = angle;
          cand.strength = g.bars * 1000.0 + members.size();
          cand.continuity = static_cast<double>(same) / g.bars;
          cand.half_u = 0.5 * length + pad;
          cand.half_v = std::min(halfV, std::max(cand.half_u, 3.0 * kCell));
          cand.cx = centre.x;
          cand.cy = centre.y;
          double x0 = 1e18, x1 = -1e18, y0 = 1e18, y1 = -1e18;
          for (double du : {-cand.half_u, cand.half_u}) {
            for (double dv : {-cand.half_v, cand.half_v}) {
              const double x = cand.cx + du * ux + dv * vx, y = cand.cy + du * uy + dv * vy;
              x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
          }
          cand.x0 = std::max(0, static_cast<int>(std::floor(x0)));
          cand.y0 = std::max(0, static_cast<int>(std::floor(y0)));
          cand.x1 = std::min(input.width, static_cast<int>(std::ceil(x1)));
          cand.y1 = std::min(input.height, static_cast<int>(std::ceil(y1)));
          if (cand.x1 - cand.x0 >= 8 && cand.y1 - cand.y0 >= 8) out->push_back(cand);
        }
      }
    }
  SortByStrength(out, before);
}

}  // namespace reader
}  // namespace TavoCamImgSDK
