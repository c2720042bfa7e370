// Scoring reads against the truth: a read counts when its symbology and bytes
// match a code of the picture; a read of a symbology the picture holds, with
// other bytes, is a wrong read; any other read (or one more than the picture
// holds) is a false positive.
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
// `matched`, when given, gets per read whether it counted as a code read.
void Score(const std::vector<Truth>& truths, const std::vector<Read>& reads, Tally& t,
           std::vector<bool>* matched = nullptr);

// zbar alone over the whole grey frame, every symbology it enables by default.
std::vector<Read> ZbarRead(const uint8_t* grey, int w, int h);

// CPU time of the calling thread, in milliseconds.
double ThreadCpuMs();

}  // namespace codeset
