// Grid arithmetic and pixel access shared by the analysis classes.
// Internal: not installed, hidden like everything not marked TAVO_API.
#pragma once

#include <climits>
#include <cstdint>

#include "Bitmap.h"

namespace TavoCamImgSDK {
namespace analysis {

// Cells of a column x row grid; 0 for a count that is not positive or a
// product beyond int.
inline int GridCells(int column, int row) {
  if (column <= 0 || row <= 0) return 0;
  const int64_t n = int64_t{column} * row;
  return n > INT_MAX ? 0 : static_cast<int>(n);
}

// The pixel bytes when they cover at least width x height bytes (one grey
// plane), or null when there is nothing to read (zero area, storage lost in a
// failed Scale, a size beyond int).
inline const uint8_t* FirstPlaneBytes(const Bitmap* b) {
  if (b->GetSize() <= 0 || b->GetSize() < b->GetWidth() * int64_t{b->GetHeight()}) return nullptr;
  return b->GetDataAddrReadOnly();
}

}  // namespace analysis
}  // namespace TavoCamImgSDK
