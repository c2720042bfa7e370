#include "reader/pdf417/Read.h"

#include "reader/common/GridSampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "reader/Geometry.h"
#include "reader/common/Homography.h"
#include "reader/pdf417/Detector.h"

#include "reader/pdf417/Codewords.h"
#include "reader/pdf417/Correction.h"
#include "reader/pdf417/Rows.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

// The voted codewords of a symbol read as `columns` columns, through the
// correction and decoding. *columns_said: the columns its indicators name
// (0 when they name none).
bool Finish(const Pdf417Rows& rows, int columns, Pdf417Content* content, int* columns_said) {
  Pdf417Layout layout;
  *columns_said = 0;
  if (!rows.Layout(&layout)) return false;
  *columns_said = layout.columns;
  if (layout.columns != columns || layout.rows * layout.columns > 929) return false;
  std::vector<int> data;
  int corrected = 0;
  if (!Pdf417Data(rows.Words(layout), layout.ec_level, &data, &corrected)) return false;
  Pdf417Content c;
  if (!DecodePdf417(data, &c)) return false;
  c.ec_level = layout.ec_level;
  c.rows = layout.rows;
  c.columns = layout.columns;
  *content = std::move(c);
  return true;
}

}  // namespace

bool ReadPdf417Modules(const std::vector<uint8_t>& dark, int lines, int width, Pdf417Content* content) {
  if (lines < 1 || width < 69 + 17 || (width - 69) % 17 != 0 || dark.size() < static_cast<size_t>(lines) * width)
    return false;
  const int columns = (width - 69) / 17;
  if (columns > kPdf417MaxColumns) return false;
  Pdf417Rows rows(columns);
  std::vector<int> values(static_cast<size_t>(columns + 2)), clusters(values.size());
  for (int y = 0; y < lines && y < 1024; ++y) {
    const uint8_t* line = &dark[static_cast<size_t>(y) * width];
    for (int c = 0; c < columns + 2; ++c) {
      uint32_t p = 0;
      for (int m = 0; m < 17; ++m) p = p << 1 | (line[17 + 17 * c + m] ? 1u : 0u);
      clusters[static_cast<size_t>(c)] = 0;
      values[static_cast<size_t>(c)] = Pdf417Codeword(p, &clusters[static_cast<size_t>(c)]);
    }
    rows.AddLine(values, clusters);
  }
  int said = 0;
  return Finish(rows, columns, content, &said);
}

namespace {

constexpr int kMaxLines = 360;
constexpr int kSamplesPerModule = 4;

// The codeword whose first bar starts within two modules of `place`
// (module units along the line; `edges` alternate, bars' leading edges
// first): of those that read, the one in `cluster` (if not -1) nearest,
// else the nearest; -1 when none reads.
int ReadAt(const std::vector<double>& edges, double place, int cluster, int* out_cluster) {
  int best = -1, best_cluster = 0;
  double best_off = 1e9;
  bool best_in = false;
  for (size_t e = 0; e + 8 < edges.size(); e += 2) {
    if (edges[e] > place + 2) break;
    const double off = std::fabs(edges[e] - place);
    if (off > 2) continue;
    const double total = edges[e + 8] - edges[e];
    if (total < 14 || total > 20) continue;
    double w[8];
    for (int j = 0; j < 8; ++j) w[j] = edges[e + j + 1] - edges[e + j];
    int k = 0;
    const int v = Pdf417CodewordFromWidths(w, &k);
    if (v < 0) continue;
    const bool in = k == cluster;
    if (best < 0 || (in && !best_in) || (in == best_in && off < best_off)) {
      best = v;
      best_cluster = k;
      best_off = off;
      best_in = in;
    }
  }
  *out_cluster = best_cluster;
  return best;
}

// Lines across the quad, each sampled along the rows at a quarter module,
// its codewords read where the column count puts them (the first bar
// edge within two modules of each codeword's place).
bool ReadLines(const Plane& crop, const Pdf417Found& found, int columns, Pdf417Content* content, int* said) {
  *said = 0;
  const int width = 17 * columns + 69;
  const Homography h = Homography::FromUnitSquare(found.corners);
  if (!h.Valid()) return false;
  const Sampler s(crop);
  const double height = (std::hypot(found.corners[3].x - found.corners[0].x, found.corners[3].y - found.corners[0].y) +
                         std::hypot(found.corners[2].x - found.corners[1].x, found.corners[2].y - found.corners[1].y)) /
                        2;
  const int lines = height < kMaxLines ? std::max(9, static_cast<int>(height)) : kMaxLines;
  const int n = width * kSamplesPerModule;
  const double level = found.level;
  Pdf417Rows rows(columns);
  std::vector<double> edges;  // module positions of light-to-dark and dark-to-light edges, first light-to-dark
  std::vector<int> values(static_cast<size_t>(columns + 2)), clusters(values.size());
  for (int k = 0; k < lines; ++k) {
    const double v = (k + 0.5) / lines;
    edges.clear();
    double prev = -1;
    for (int i = 0; i < n; ++i) {
      const double x = (i + 0.5) / kSamplesPerModule;
      const Point p = h.Map(x / width, v);
      double g = s.At(p.x, p.y);
      if (g < 0) g = 255;  // off the crop: light
      if (prev >= 0 && (prev <= level) != (g <= level)) {
        const double at = x - (g - level) / (g - prev) / kSamplesPerModule;
        // The list starts at a bar's leading edge.
        if (!edges.empty() || g <= level) edges.push_back(at);
      }
      prev = g;
    }
    // The indicators first: their cluster is the line's (unless it drifts
    // into the next row), which picks among a data codeword's readings.
    int line_cluster = -1;
    for (int c : {0, columns + 1}) {
      values[static_cast<size_t>(c)] = ReadAt(edges, 17.0 * (c + 1), -1, &clusters[static_cast<size_t>(c)]);
      if (values[static_cast<size_t>(c)] >= 0 && line_cluster < 0) line_cluster = clusters[static_cast<size_t>(c)];
    }
    for (int c = 1; c <= columns; ++c)
      values[static_cast<size_t>(c)] = ReadAt(edges, 17.0 * (c + 1), line_cluster, &clusters[static_cast<size_t>(c)]);
    rows.AddLine(values, clusters);
  }
  return Finish(rows, columns, content, said);
}

bool ReadAs(const Plane& crop, Pdf417Content* content, Point corners[4]) {
  Pdf417Found found;
  if (!DetectPdf417(crop, &found)) return false;
  // The width's column count, its neighbours, and whatever the indicators
  // name instead.
  int tries[4] = {found.columns, found.columns - 1, found.columns + 1, 0};
  for (int t = 0; t < 4; ++t) {
    const int columns = tries[t];
    if (columns < 1 || columns > kPdf417MaxColumns) continue;
    if (t > 0 && columns == tries[0]) continue;
    int said = 0;
    if (ReadLines(crop, found, columns, content, &said)) {
      for (int i = 0; i < 4; ++i) corners[i] = found.corners[i];
      return true;
    }
    if (t == 0 && said != 0 && said != columns && std::abs(said - columns) > 1) tries[3] = said;
  }
  return false;
}

}  // namespace

bool ReadPdf417(const Plane& crop, Pdf417Content* content, Point corners[4], bool* inverted, bool both) {
  if (inverted != nullptr) *inverted = false;
  if (crop.pixels == nullptr || crop.width < 1 || crop.height < 1) return false;
  if (ReadAs(crop, content, corners)) return true;
  if (!both) return false;
  std::vector<uint8_t> flipped;
  InvertInto(crop, &flipped);
  if (!ReadAs({flipped.data(), crop.width, crop.height}, content, corners)) return false;
  if (inverted != nullptr) *inverted = true;
  return true;
}

}  // namespace reader
}  // namespace TavoCamImgSDK
