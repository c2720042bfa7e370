#include "reader/common/GridSampler.h"

#include <cmath>

#include "reader/Geometry.h"
#include "reader/common/Homography.h"

namespace TavoCamImgSDK {
namespace reader {

int OtsuLevel(const uint32_t histogram[256]) {
  double n = 0, total = 0;
  for (int i = 0; i < 256; ++i) n += histogram[i], total += static_cast<double>(i) * histogram[i];
  double below = 0, sum_below = 0, best = -1;
  int level = 128;
  for (int t = 0; t < 255; ++t) {
    below += histogram[t];
    sum_below += static_cast<double>(t) * histogram[t];
    if (below == 0 || below == n) continue;
    const double m0 = sum_below / below, m1 = (total - sum_below) / (n - below);
    const double between = below * (n - below) * (m0 - m1) * (m0 - m1);
    if (between > best) best = between, level = t;
  }
  return level;
}

bool SampleGrid(const Plane& plane, const Point q[4], int rows, int cols, std::vector<uint8_t>* dark) {
  dark->clear();
  if (rows < 1 || cols < 1 || rows > kMaxGridSide || cols > kMaxGridSide || plane.width < 1 || plane.height < 1)
    return false;
  const Homography t = Homography::FromUnitSquare(q);
  if (!t.Valid()) return false;
  const Sampler at(plane);
  std::vector<uint8_t> values(static_cast<size_t>(rows) * cols);
  // The centre and four points a quarter module from it.
  static const double kOffsets[5][2] = {{0, 0}, {-0.25, -0.25}, {0.25, -0.25}, {-0.25, 0.25}, {0.25, 0.25}};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      double sum = 0;
      for (const auto& o : kOffsets) {
        const Point p = t.Map((c + 0.5 + o[0]) / cols, (r + 0.5 + o[1]) / rows);
        const double v = at.At(p.x, p.y);
        if (v < 0) return false;
        sum += v;
      }
      values[static_cast<size_t>(r) * cols + c] = static_cast<uint8_t>(std::lround(sum / 5));
    }
  }
  uint32_t histogram[256] = {0};
  for (uint8_t v : values) ++histogram[v];
  const int level = OtsuLevel(histogram);
  dark->resize(values.size());
  for (size_t i = 0; i < values.size(); ++i) (*dark)[i] = values[i] <= level ? 1 : 0;
  return true;
}

void InvertInto(const Plane& plane, std::vector<uint8_t>* out) {
  out->resize(static_cast<size_t>(plane.width) * static_cast<size_t>(plane.height));
  for (size_t i = 0; i < out->size(); ++i) (*out)[i] = static_cast<uint8_t>(255 - plane.pixels[i]);
}

}  // namespace reader
}  // namespace TavoCamImgSDK
