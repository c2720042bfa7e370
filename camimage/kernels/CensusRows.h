// Row kernels of the preview census: where codes may be, found on a plane
// halved in both directions before any decoder runs. Internal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TavoCamImgSDK {
namespace kernels {

// Pixels of the halved plane per census cell, across and down.
constexpr size_t kCensusCell = 8;

// One row of the gradient structure tensor, summed per cell: for each of the
// n cells of kCensusCell pixels, with the gradient of each 2x2 block of
// pixels a = row[x], b = row[x + 1], c = next[x], d = next[x + 1] taken as
// gx = (b - a) + (d - c) and gy = (c - a) + (d - b) (twice the mean
// difference, both at the block's centre), adds the sums over the cell of
// gx^2, gy^2 and gx gy, and of row[x], into xx, yy, xy and sum at the
// cell's index. Reads row[0 .. n kCensusCell] and next[0 .. n kCensusCell]
// (one pixel past the last cell). 2x2 differences, not central ones: on
// the halved plane the narrowest bars alternate every pixel, where a
// central difference sees nothing; and both at one place, or bars at 45
// degrees would look incoherent.
void CensusTensorRow(const uint8_t* row, const uint8_t* next, uint32_t* xx, uint32_t* yy, int32_t* xy, uint32_t* sum,
                     size_t n);

// The runs of a row made black and white against a level per 16 pixels
// (dark where p[x] < level[x / 16]): writes the lengths of the runs in
// order into runs (at most n of them) and returns how many; *first_dark
// tells whether the first run is dark.
size_t RunsRow(const uint8_t* p, const uint8_t* level, uint16_t* runs, size_t n, bool* first_dark);

}  // namespace kernels
}  // namespace TavoCamImgSDK
