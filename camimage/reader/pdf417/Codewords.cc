#include "reader/pdf417/Codewords.h"

#include <algorithm>
#include <cmath>

#include "reader/pdf417/CodewordTable.h"

namespace TavoCamImgSDK {
namespace reader {

int Pdf417Codeword(uint32_t pattern, int* cluster) {
  const uint32_t key = pattern << 12;
  const uint32_t* end = kPdf417Patterns + kPdf417TableSize;
  const uint32_t* at = std::lower_bound(kPdf417Patterns, end, key);
  if (at == end || (*at >> 12) != pattern) return -1;
  if (cluster != nullptr) *cluster = static_cast<int>((*at >> 10) & 3);
  return static_cast<int>(*at & 1023);
}

int Pdf417CodewordFromWidths(const double widths[8], int* cluster) {
  double sum = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(widths[i] > 0)) return -1;
    sum += widths[i];
  }
  // Round the element edges, not the widths, so that the modules add up to
  // 17 and one wide blur does not shift every later element.
  int modules[8], prev = 0;
  double edge = 0;
  for (int i = 0; i < 8; ++i) {
    edge += widths[i];
    const int at = i == 7 ? 17 : static_cast<int>(std::lround(edge * 17 / sum));
    modules[i] = at - prev;
    if (modules[i] < 1 || modules[i] > 6) return -1;
    prev = at;
  }
  uint32_t pattern = 0;
  for (int i = 0; i < 8; ++i)
    for (int m = 0; m < modules[i]; ++m) pattern = pattern << 1 | (i % 2 == 0 ? 1u : 0u);
  return Pdf417Codeword(pattern, cluster);
}

}  // namespace reader
}  // namespace TavoCamImgSDK
