// Scoring reads against the truth: a read counts when its symbology and bytes
// match a code of the picture; a read of a symbology the picture holds, with
// other bytes, is a wrong read, and so is a read of another symbology or other
// bytes whose place (its quad's centre) lies on a code of the picture (a UPC-E
// reported as its EAN-13 expansion); any other read (or one more than the
// picture holds) is a false positive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CodeSet.h"

namespace codeset {

struct Read {
  std::string symbology;
  std::string payload;
  std::string pass;  // the reader's pass that found it, when traced
  bool placed = false;  // whether the reader gave its place
  double quad[8] = {};  // its corners (x0 y0 ... x3 y3), when placed
};

struct Tally {
  int pictures = 0;
  int codes = 0;
  int read = 0;
  int wrong = 0;
  int false_pos = 0;
  int missed_pictures = 0;  // pictures with codes where something was missed
  double cpu_ms = 0;
  void Add(const Tally& o);
};

// Scores one picture's reads into `t` (pictures, codes, read, wrong, false positives).
// `matched`, when given, gets per read whether it counted as a code read;
// `found`, per truth whether a read matched it.
void Score(const std::vector<Truth>& truths, const std::vector<Read>& reads, Tally& t,
           std::vector<bool>* matched = nullptr, std::vector<bool>* found = nullptr);

// The kind of code a truth is, for a count by kind: its symbology, with
// " short" for a 1D code of 3 characters or fewer (shelf and bin labels).
std::string KindOf(const Truth& t);

// zbar alone over the whole grey frame, every symbology it enables by default
// (its defaults read 3-character Code 128 and Code 39: no least length for
// Code 128, one character for Code 39), and UPC-E reported as itself: by
// default zbar reports it as the EAN-13 it expands to. Each read's place is
// the box of the points zbar located it by.
std::vector<Read> ZbarRead(const uint8_t* grey, int w, int h);

// CPU time of the calling thread, in milliseconds.
double ThreadCpuMs();

}  // namespace codeset
