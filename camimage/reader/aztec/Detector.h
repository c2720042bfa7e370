// Where an Aztec symbol lies in a crop: the bullseye's centre (rows and
// columns crossing nine rings of about one width), the inner edge of its
// outer dark ring along rays from the centre fitted as a quad, compact (two dark
// rings about the centre) or full range (three) by which one the mode
// message reads in, and the orientation marks that fix the reading order.
// Takes a grey crop with one symbol about its middle; hands on the mapping
// from the symbol's module frame to the crop and the mode message.
#pragma once

#include <vector>

#include "reader/ReaderEngine.h"
#include "reader/aztec/Codewords.h"
#include "reader/common/Homography.h"

namespace TavoCamImgSDK {
namespace reader {

// The most bullseye candidates tried in a crop.
constexpr int kAztecMaxCandidates = 6;

struct AztecFound {
  // Module (x, y) of the symbol, counted from the middle module (its centre
  // at (0, 0), x to the right and y down as the symbol reads), to the crop.
  Homography frame;
  AztecMode mode;
  // Grey level between the bullseye's dark and light modules.
  double level = 128;
  double module = 1;  // pixels, about
  // The outer dark ring's inner edge (modules +-ring_half about the middle)
  // in the crop, in reading order.
  Point ring[4];
  double ring_half = 3.5;
};

// The symbols whose mode message reads, likeliest first (at most
// kAztecMaxCandidates). The crop's rows are scanned once, each hit checked
// across within a dozen ring widths, 256 centres kept; each candidate gets
// 64 rays for each of the two kinds, and its mode message is sampled at
// four turns.
void DetectAztec(const Plane& crop, std::vector<AztecFound>* found);

}  // namespace reader
}  // namespace TavoCamImgSDK
