// The region passes: a census of the picture in cells (the gradient
// structure tensor of each), cells joined into bar-like or busy regions, and
// each region cut out (turned upright for bars, enlarged for small QR
// modules) and read by Engine::Scan. Takes the picture, hands on results.
#include <algorithm>
#include <cmath>
#include <vector>

#include "reader/Geometry.h"
#include "reader/Planes.h"
#include "reader/ReaderEngine.h"

namespace TavoCamImgSDK {
namespace reader {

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
    // Enlarged crops keep only QR codes (Scan): the 1D decoders' work there
    // would be thrown away.
    using_ = pass == kPassZoom ? qr_scanner_ : nullptr;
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
    using_ = nullptr;
  }
}

}  // namespace reader
}  // namespace TavoCamImgSDK
