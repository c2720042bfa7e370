// A PDF417 symbol's codewords gathered from its scan lines: each line's
// codewords (row indicators at both ends) placed in the row its indicators
// name (30 * (row / 3) in the value, row mod 3 in the cluster), votes per
// place, and the symbol's rows, columns and EC level from the indicators'
// votes. Takes lines of codewords; hands on every codeword of the symbol,
// row by row, -1 where none was read.
#pragma once

#include <vector>

namespace TavoCamImgSDK {
namespace reader {

constexpr int kPdf417MaxRows = 90;
constexpr int kPdf417MaxColumns = 30;

struct Pdf417Layout {
  int rows = 0, columns = 0, ec_level = -1;
};

class Pdf417Rows {
 public:
  // For a symbol read as `columns` data columns (1 to 30).
  explicit Pdf417Rows(int columns);

  // One line: values[0] the left row indicator, values[1..columns] the
  // data, values[columns + 1] the right indicator, with their clusters;
  // -1 for a codeword not read. A line whose indicators name no row, or
  // rows two or more apart, is dropped; its codewords go to the row (of the
  // one or two named) whose cluster is theirs, or nowhere.
  void AddLine(const std::vector<int>& values, const std::vector<int>& clusters);

  // The layout the indicators vote for; false when they name none (or one
  // beyond the limits). Its columns may differ from those read with.
  bool Layout(Pdf417Layout* out) const;
  // Every codeword of `layout` (rows x columns), the most voted at each
  // place, -1 where none was read.
  std::vector<int> Words(const Pdf417Layout& layout) const;

 private:
  struct Vote {
    int value = -1, count = 0;
  };
  static constexpr int kCandidates = 3;
  void Add(int row, int col, int value);

  int columns_;
  // [row][col][candidate], col 0 and columns + 1 the indicators.
  std::vector<Vote> votes_;
  // Votes for (rows - 1) / 3, ec * 3 + (rows - 1) % 3 and columns - 1.
  int info_[3][30] = {};
};

}  // namespace reader
}  // namespace TavoCamImgSDK
