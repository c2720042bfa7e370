// A 2D symbol's modules read off the picture: the centre of each module of
// a rows x cols grid, mapped through the perspective of the symbol's outer
// corners, averaged over five points and split dark from light at the
// level that best separates the grid's values. Takes the plane and four
// corners; hands on one byte per module (1 dark), row by row.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/ReaderEngine.h"

namespace TavoCamImgSDK {
namespace reader {

// The most modules on a side sampled (Data Matrix's largest is 144, Aztec's
// 151, PDF417's rows 90).
constexpr int kMaxGridSide = 160;

// Otsu's level over a histogram of grey values: the split (values at or
// below it dark) with the largest between-class variance; 128 for a
// histogram of one value or none.
int OtsuLevel(const uint32_t histogram[256]);

// The plane light for dark (255 - p), into *out, for symbols read light on
// dark.
void InvertInto(const Plane& plane, std::vector<uint8_t>* out);

// Modules of the grid whose outer corners are q (top-left, top-right,
// bottom-right, bottom-left as the symbol reads; pixel (x, y)'s value lies
// at (x, y), as in the reader's results). False, with *dark
// cleared, when a side is out of [1, kMaxGridSide], the corners make no
// quad, or a module's centre lies off the plane.
bool SampleGrid(const Plane& plane, const Point q[4], int rows, int cols, std::vector<uint8_t>* dark);

}  // namespace reader
}  // namespace TavoCamImgSDK
