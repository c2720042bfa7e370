// The library's CodeReader over a grey picture, as reads to score.
#pragma once

#include <cstdint>
#include <vector>

#include "Score.h"

namespace codeset {

// Whether this build has the library's reader.
bool HaveReader();
// Reads a grey picture at the given effort (0 fast, 1 thorough); false when
// the reader refused it.
bool ReaderRead(int effort, const uint8_t* grey, int w, int h, std::vector<Read>& out);
// Makes ReaderRead fill each read's `pass` with the name of the pass that
// found it (from the reader's trace lines; costs a little time per read).
void ReaderTracePasses();

}  // namespace codeset
