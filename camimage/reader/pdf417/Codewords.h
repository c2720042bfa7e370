// PDF417 codewords from their bars and spaces: 17 modules in four bars and
// four spaces, a bar first, each element 1 to 6 modules wide, in one of
// three clusters (the standard's 0, 3 and 6; here 0, 1, 2), each cluster
// holding every value 0-928 once. Takes a pattern or eight element widths;
// hands on the value and the cluster.
#pragma once

#include <cstdint>

namespace TavoCamImgSDK {
namespace reader {

// The value of a 17-module pattern (its first module, a bar, bit 16) and
// its cluster; -1 for a pattern that is no codeword.
int Pdf417Codeword(uint32_t pattern, int* cluster);

// Eight element widths in pixels (or any unit), bar first, normalised to
// 17 modules: the value and cluster, or -1 when the widths make no
// codeword (an element of no width or over 6 modules, or no pattern).
int Pdf417CodewordFromWidths(const double widths[8], int* cluster);

}  // namespace reader
}  // namespace TavoCamImgSDK
