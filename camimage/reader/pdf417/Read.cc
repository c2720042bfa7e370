#include "reader/pdf417/Read.h"

#include <cstddef>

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

bool ReadPdf417(const Plane&, Pdf417Content*, Point[4], bool* inverted) {
  if (inverted != nullptr) *inverted = false;
  return false;
}

}  // namespace reader
}  // namespace TavoCamImgSDK
