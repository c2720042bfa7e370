#include "reader/pdf417/Rows.h"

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
  int row = -1;
  for (size_t end : {size_t{0}, values.size() - 1}) {
    if (values[end] < 0) continue;
    const int r = 3 * (values[end] / 30) + clusters[end];
    if (r >= kPdf417MaxRows || (row >= 0 && r != row)) return;
    row = r;
  }
  if (row < 0) return;
  const int cluster = row % 3;
  // Left: (rows - 1) / 3, then ec * 3 + (rows - 1) % 3, then columns - 1,
  // by cluster; the right indicator the same turned by one.
  if (values[0] >= 0) ++info_[cluster][values[0] % 30];
  if (values.back() >= 0) ++info_[(cluster + 2) % 3][values.back() % 30];
  for (int c = 0; c < columns_ + 2; ++c)
    if (values[static_cast<size_t>(c)] >= 0 && clusters[static_cast<size_t>(c)] == cluster)
      Add(row, c, values[static_cast<size_t>(c)]);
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
