#include "reader/datamatrix/Read.h"

#include <vector>

#include "reader/common/GridSampler.h"
#include "reader/datamatrix/Detector.h"
#include "reader/datamatrix/Placement.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

bool ReadAs(const Plane& crop, DataMatrixContent* content, Point corners[4]) {
  DataMatrixFound found;
  if (!DetectDataMatrix(crop, &found)) return false;
  std::vector<uint8_t> dark;
  std::vector<int> data;
  // The found corners, then with the parallelogram's top-right (where the
  // timing sides' lines crossed wrongly).
  Point tries[2][4];
  for (int i = 0; i < 4; ++i) tries[0][i] = tries[1][i] = found.corners[i];
  tries[1][1] = found.parallelogram;
  const bool same = found.parallelogram.x == found.corners[1].x && found.parallelogram.y == found.corners[1].y;
  for (int k = 0; k < (same ? 1 : 2); ++k) {
    for (const DataMatrixSize* size : found.sizes) {
      int corrected = 0;
      if (!SampleGrid(crop, tries[k], size->rows, size->cols, &dark) ||
          !DataMatrixData(dark, size->rows, size->cols, &data, &corrected) || !DecodeDataMatrix(data, content))
        continue;
      for (int i = 0; i < 4; ++i) corners[i] = tries[k][i];
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadDataMatrix(const Plane& crop, DataMatrixContent* content, Point corners[4], bool* inverted, bool both) {
  if (inverted != nullptr) *inverted = false;
  if (ReadAs(crop, content, corners)) return true;
  if (!both) return false;
  // Light modules on a dark ground, as marks etched into metal read.
  std::vector<uint8_t> flipped;
  InvertInto(crop, &flipped);
  if (!ReadAs({flipped.data(), crop.width, crop.height}, content, corners)) return false;
  if (inverted != nullptr) *inverted = true;
  return true;
}

}  // namespace reader
}  // namespace TavoCamImgSDK
