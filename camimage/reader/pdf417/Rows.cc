#include "reader/pdf417/Rows.h"

#include <algorithm>
#include <cstddef>

namespace TavoCamImgSDK {
namespace reader {

Pdf417Rows::Pdf417Rows(int columns)
    : columns_(columns < 1                   ? 1
               : columns > kPdf417MaxColumns ? kPdf417MaxColumns
                                             : columns),
      votes_(static_cast<size_t>(kPdf417MaxRows) * (columns_ + 2) * kCandidates) {}

void Pdf417Rows::Add(int row, int col, int value) {
  Vote* v = &votes_[(static_cast<size_t>(row) * (columns_ + 2) + col) * kCandidates];
  int weakest = 0;
  for (int k = 0; k < kCandidates; ++k) {
    if (v[k].value == value) {
      ++v[k].count;
      return;
    }
    if (v[k].count < v[weakest].count) weakest = k;
  }
  // A new value takes the least voted place; a single stray read there
  // costs a single vote.
  if (v[weakest].count <= 1) v[weakest] = {value, 1};
}

void Pdf417Rows::AddLine(const std::vector<int>& values, const std::vector<int>& clusters) {
  if (static_cast<int>(values.size()) != columns_ + 2 || clusters.size() != values.size()) return;
  int ends[2] = {-1, -1};
  for (int k = 0; k < 2; ++k) {
    const size_t at = k == 0 ? 0 : values.size() - 1;
    if (values[at] < 0) continue;
    ends[k] = 3 * (values[at] / 30) + clusters[at];
    if (ends[k] >= kPdf417MaxRows) return;
  }
  // A line that drifts from one row into the next (rows of two modules at a
  // slight tilt) still reads: adjacent rows differ in cluster.
  const int lo = ends[0] < 0 ? ends[1] : ends[1] < 0 ? ends[0] : std::min(ends[0], ends[1]);
  const int hi = std::max(ends[0], ends[1]);
  if (lo < 0 || hi - lo > 1) return;
  // Left: (rows - 1) / 3, then ec * 3 + (rows - 1) % 3, then columns - 1,
  // by cluster; the right indicator the same turned by one.
  if (ends[0] >= 0) ++info_[ends[0] % 3][values[0] % 30];
  if (ends[1] >= 0) ++info_[(ends[1] + 2) % 3][values.back() % 30];
  for (int c = 0; c < columns_ + 2; ++c) {
    const int v = values[static_cast<size_t>(c)], k = clusters[static_cast<size_t>(c)];
    if (v < 0) continue;
    if (k == lo % 3)
      Add(lo, c, v);
    else if (k == hi % 3)
      Add(hi, c, v);
  }
}

bool Pdf417Rows::Layout(Pdf417Layout* out) const {
  int best[3];
  for (int k = 0; k < 3; ++k) {
    best[k] = 0;
    for (int v = 1; v < 30; ++v)
      if (info_[k][v] > info_[k][best[k]]) best[k] = v;
    if (info_[k][best[k]] == 0) return false;
  }
  out->rows = 3 * best[0] + best[1] % 3 + 1;
  out->ec_level = best[1] / 3;
  out->columns = best[2] + 1;
  return out->rows >= 3 && out->rows <= kPdf417MaxRows && out->ec_level <= 8;
}

std::vector<int> Pdf417Rows::Words(const Pdf417Layout& layout) const {
  std::vector<int> words;
  if (layout.columns != columns_ || layout.rows < 1 || layout.rows > kPdf417MaxRows) return words;
  words.reserve(static_cast<size_t>(layout.rows) * columns_);
  for (int r = 0; r < layout.rows; ++r)
    for (int c = 1; c <= columns_; ++c) {
      const Vote* v = &votes_[(static_cast<size_t>(r) * (columns_ + 2) + c) * kCandidates];
      int best = 0;
      for (int k = 1; k < kCandidates; ++k)
        if (v[k].count > v[best].count) best = k;
      words.push_back(v[best].count > 0 ? v[best].value : -1);
    }
  return words;
}

}  // namespace reader
}  // namespace TavoCamImgSDK
