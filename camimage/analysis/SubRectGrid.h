// The grid of cells that the detectors lay over a grey picture: the per-cell
// results array, the walk over the cells with a row kernel, and the
// auto-scaled detection. Each detector keeps only its own per-cell measure.
// Internal: not installed, hidden like everything not marked TAVO_API.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "Bitmap.h"
#include "Log.h"
#include "TimeUtils.h"
#include "core/BitmapChecks.h"
#include "kernels/AnalysisRows.h"
#include "kernels/KernelClones.h"

namespace TavoCamImgSDK {
namespace analysis {

// Cells of a column x row grid; 0 for a count that is not positive or a
// product beyond int.
inline int GridCells(int column, int row) {
  if (column <= 0 || row <= 0) return 0;
  const int64_t n = int64_t{column} * row;
  return n > INT_MAX ? 0 : static_cast<int>(n);
}

// Makes `results` hold at least `cells` entries, where it held `held`: it is
// allocated when null and regrown when the grid gained cells, keeping the
// entries it had and zeroing the new ones. It never shrinks, so that a count
// lowered in between still fits.
template <typename T>
void FitResults(T*& results, int held, int cells) {
  if (results != nullptr && cells <= held) return;
  T* grown = new T[static_cast<size_t>(cells)]();
  if (results != nullptr) std::copy(results, results + held, grown);
  delete[] results;
  results = grown;
}

// What each detection does first: the results array sized for the column x
// row grid in force, and `num` set to its cell count, which is returned.
template <typename T>
int FitGrid(T*& results, int& num, int column, int row) {
  const int cells = GridCells(column, row);
  FitResults(results, num, cells);
  num = cells;
  return cells;
}

// Which neighbours a row kernel reads around each pixel: the four of a cross,
// or all eight of a 3 x 3 square (whose lower-right one is the last byte read).
enum class Stencil { kCross, kSquare };

// The row kernels the detectors measure with, as types: the walk calls them
// directly. Row(up, mid, down, n) covers pixels [0, n) of mid.
struct LaplaceRows {
  static constexpr Stencil kStencil = Stencil::kCross;
  static uint32_t Row(const uint8_t* up, const uint8_t* mid, const uint8_t* down, size_t n) {
    return kernels::LaplaceRow(up, mid, down, n);
  }
};
struct SobelRows {
  static constexpr Stencil kStencil = Stencil::kSquare;
  static uint32_t Row(const uint8_t* up, const uint8_t* mid, const uint8_t* down, size_t n) {
    return kernels::SobelRow(up, mid, down, n);
  }
};

// Sum of the kernel over columns x0..x1-1 of rows y0..y1-1 of packed rows of
// `stride` bytes, in spans short enough for its 32-bit sum. Every neighbour
// the kernel reads must lie in the buffer.
template <typename Kernel>
uint64_t SumArea(const uint8_t* px, size_t stride, int x0, int x1, int y0, int y1) {
  uint64_t sum = 0;
  if (x1 <= x0) return 0;
#if TAVO_HAVE_NEON
  // The square stencil as a whole area: NEON walks it down strips of columns.
  if (Kernel::kStencil == Stencil::kSquare) {
    if (y1 <= y0) return 0;
    return kernels::SobelArea(px + static_cast<size_t>(y0) * stride + x0, stride, static_cast<size_t>(x1 - x0),
                              static_cast<size_t>(y1 - y0));
  }
#endif
  for (int y = y0; y < y1; ++y) {
    const uint8_t* mid = px + static_cast<size_t>(y) * stride;
    for (size_t x = static_cast<size_t>(x0); x < static_cast<size_t>(x1);) {
      const size_t n = std::min(static_cast<size_t>(x1) - x, kernels::kMaxSpan);
      sum += Kernel::Row(mid - stride + x, mid + x, mid + stride + x, n);
      x += n;
    }
  }
  return sum;
}

// A column x row grid over a grey bitmap (both counts positive). Cells are
// width / column by height / row pixels; the leftover columns and rows belong
// to none. A cell visits all its pixels but its first row and column, so its
// last ones take their neighbours from the next cell; the neighbours past the
// bitmap's last row, and for a square the one past the end of the buffer, are
// left out with the pixels that would read them.
class SubRectGrid {
 public:
  SubRectGrid(const Bitmap* bitmap, int column, int row)
      : px_(HasPixels(bitmap) ? bitmap->GetDataAddrReadOnly() : nullptr),
        width_(bitmap->GetWidth()),
        height_(bitmap->GetHeight()),
        column_(column),
        row_(row),
        cellW_(width_ / column),
        cellH_(height_ / row) {}

  // Pixels in one cell, visited or not: the divisor of a per-cell mean.
  uint64_t CellArea() const { return static_cast<uint64_t>(cellW_) * static_cast<uint64_t>(cellH_); }

  // Calls cell(index, sum) for every cell in row-major order, where sum is the
  // kernel's sum over the cell's visited pixels (0 for a bitmap without
  // pixels).
  template <typename Kernel, typename Cell>
  void ForEachCell(Cell&& cell) const {
    for (int r = 0; r < row_; ++r) {
      for (int c = 0; c < column_; ++c) cell(r * column_ + c, CellSum<Kernel>(r, c));
    }
  }

 private:
  template <typename Kernel>
  uint64_t CellSum(int r, int c) const {
    if (px_ == nullptr) return 0;
    const size_t stride = static_cast<size_t>(width_);
    const int x0 = c * cellW_ + 1;
    const int x1 = (c + 1) * cellW_;
    const int y0 = r * cellH_ + 1;
    // The bitmap's last row has no row below it: it is left out.
    const int y1 = std::min((r + 1) * cellH_, height_ - 1);
    if (Kernel::kStencil == Stencil::kSquare && x1 == width_ && y1 == height_ - 1 && y0 < y1) {
      // In row h-2 the last column's lower-right neighbour would be one byte
      // past the buffer: that pixel is left out.
      return SumArea<Kernel>(px_, stride, x0, x1, y0, y1 - 1) + SumArea<Kernel>(px_, stride, x0, x1 - 1, y1 - 1, y1);
    }
    return SumArea<Kernel>(px_, stride, x0, x1, y0, y1);
  }

  const uint8_t* px_;
  int width_;
  int height_;
  int column_;
  int row_;
  int cellW_;
  int cellH_;
};

// Detect_AutoScale of every detector: the bitmap's longer side becomes 640,
// then the detector measures it through its virtual Detect and the time taken
// is logged.
template <typename Detector>
void DetectAutoScaled(Detector& detector, Bitmap* bitmap) {
  if (bitmap == nullptr) return;
  const int t0 = TimeUtils::GetCurrentMillion();
  // 64-bit products; a failed scale leaves the bitmap without pixels, which
  // Detect then measures as 0, or (a side past Bitmap::kMaxScaleSourceSide)
  // as it was, measured at its own size.
  bitmap->ScaleToNoMoreThan(640);
  detector.Detect(bitmap);
  Log::i("TavoCameraImageSDK", "Detect_AutoScale, time = %d ms", TimeUtils::GetCurrentMillion() - t0);
}

}  // namespace analysis
}  // namespace TavoCamImgSDK
