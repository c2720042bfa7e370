// The census's blocks read by our own 2D decoders: each block cut out at
// full resolution (rows copied together, as the decoders take no stride)
// and handed to them in turn. Work per block is the decoders' own bound
// (Data Matrix: at most twelve grids sampled).
#include <algorithm>
#include <vector>

#include "reader/Census.h"
#include "reader/Geometry.h"
#include "reader/ReaderEngine.h"
#include "reader/datamatrix/Read.h"

namespace TavoCamImgSDK {
namespace reader {

bool Engine::ReadBlock(const Plane& plane, const Candidate& c, int pass, std::vector<Found>* out) {
  const int x0 = std::max(0, c.x0), y0 = std::max(0, c.y0);
  const int x1 = std::min(plane.width, c.x1), y1 = std::min(plane.height, c.y1);
  if (x1 - x0 < 8 || y1 - y0 < 8) return false;
  const int w = x1 - x0, h = y1 - y0;
  block_.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    std::copy_n(plane.pixels + static_cast<size_t>(y0 + y) * plane.width + x0, w,
                block_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * w));
  const Plane crop{block_.data(), w, h};
  Found f;
  f.pass = pass;
  Point q[4];
  DataMatrixContent dm;
  if (ReadDataMatrix(crop, &dm, q)) {
    f.type = kSymbolDataMatrix;
    f.bytes = dm.bytes;
    f.gs1 = dm.gs1;
  } else {
    return false;
  }
  for (int i = 0; i < 4; ++i) f.quad[i] = {q[i].x + x0, q[i].y + y0};
  const size_t before = out->size();
  AddUnique(out, f, &input_);
  return out->size() > before;
}

void Engine::ReadBlocks(const Plane& plane, int pass, size_t most, bool stacked, std::vector<Found>* out) {
  if (!census_) return;
  const auto centre = [](const Candidate& c) { return Point{0.5 * (c.x0 + c.x1), 0.5 * (c.y0 + c.y1)}; };
  const auto inside = [](const Candidate& c, Point p) {
    return p.x >= c.x0 && p.x < c.x1 && p.y >= c.y0 && p.y < c.y1;
  };
  // A block whose middle lies on a code already read is that code.
  const auto known = [&](const Candidate& c) {
    const Point m = centre(c);
    return std::any_of(out->begin(), out->end(), [&](const Found& f) { return Contains(f.quad, m); });
  };
  size_t read = 0;
  const std::vector<Candidate>& blocks = census_->Blocks();
  for (const Candidate& c : blocks) {
    if (read >= most) break;
    if (known(c)) continue;
    ++read;
    ReadBlock(plane, c, pass, out);
  }
  if (!stacked) return;
  read = 0;
  for (const Candidate& c : census_->StackedBlocks(plane)) {
    if (read >= most) break;
    const Point m = centre(c);
    if (known(c) || std::any_of(blocks.begin(), blocks.end(),
                                [&](const Candidate& b) { return inside(b, m) && inside(c, centre(b)); }))
      continue;
    ++read;
    ReadBlock(plane, c, pass, out);
  }
}

}  // namespace reader
}  // namespace TavoCamImgSDK
