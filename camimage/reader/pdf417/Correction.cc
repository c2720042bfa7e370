#include "reader/pdf417/Correction.h"

#include "reader/common/ReedSolomon.h"

namespace TavoCamImgSDK {
namespace reader {

bool Pdf417Data(const std::vector<int>& words, int ec_level, std::vector<int>* data, int* corrected) {
  data->clear();
  *corrected = 0;
  if (ec_level < 0 || ec_level > 8) return false;
  const int checks = 2 << ec_level, n = static_cast<int>(words.size());
  if (n <= checks || n > 929) return false;
  std::vector<int> block = words, erasures;
  for (int i = 0; i < n; ++i)
    if (block[static_cast<size_t>(i)] < 0 || block[static_cast<size_t>(i)] > 928) {
      block[static_cast<size_t>(i)] = 0;
      erasures.push_back(i);
    }
  const int lost = static_cast<int>(erasures.size());
  if (lost > checks - 2) return false;
  const std::vector<int> read = block;
  const int changed = ReedSolomonCorrect(GaloisField::Pdf417(), &block, checks, erasures);
  if (changed < 0) return false;
  // Two check words are kept for detection alone (level 0 only detects):
  // erasures + 2 errors within checks - 2, or a block solved with no
  // redundancy left would pass as read.
  int errors = 0;
  for (int i = 0, e = 0; i < n; ++i) {
    if (e < lost && erasures[static_cast<size_t>(e)] == i) {
      ++e;
      continue;
    }
    if (block[static_cast<size_t>(i)] != read[static_cast<size_t>(i)]) ++errors;
  }
  if (lost + 2 * errors > checks - 2) return false;
  const int length = block[0];
  if (length < 1 || length > n - checks) return false;
  data->assign(block.begin() + 1, block.begin() + length);
  *corrected = changed;
  return true;
}

}  // namespace reader
}  // namespace TavoCamImgSDK
