// Results: takes the codes each pass found (quads in input coordinates),
// hands on one entry per code.
#include "reader/Results.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "reader/Geometry.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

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

}  // namespace

bool SameCode(const Point a[4], const Point b[4], bool bars, const Plane* plane) {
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

void AddUnique(std::vector<Found>* all, const Found& f, const Plane* input) {
  const bool bars = !IsMatrix(f.type);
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
    // there by a later pass is a misread; within one pass, the read on
    // fewer scan lines is (a line that leaves a tilted code through its
    // bars' ends reads a piece of it).
    if (g.bytes != f.bytes) {
      if (!bars) continue;
      if (g.pass == f.pass && f.quality > g.quality) g = f;
      return;
    }
    // Pieces of one code measured apart: keep the box over both.
    if (bars) KeepLonger(g.quad, f.quad);
    return;
  }
  all->push_back(f);
}

}  // namespace reader
}  // namespace TavoCamImgSDK
