// The PDF417 codeword patterns: every value 0-928 in each of the three
// clusters as its 17 modules. Generated (see CodewordTable.cc).
#pragma once

#include <cstdint>

namespace TavoCamImgSDK {
namespace reader {

constexpr int kPdf417TableSize = 3 * 929;

// Each entry is pattern << 12 | cluster << 10 | value, the pattern's first
// module (a bar) its bit 16; sorted, so that a pattern is found by a
// binary search.
extern const uint32_t kPdf417Patterns[kPdf417TableSize];

}  // namespace reader
}  // namespace TavoCamImgSDK
