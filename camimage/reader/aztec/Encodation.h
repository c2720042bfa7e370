// Aztec data bits to the payload's bytes: the Upper, Lower, Mixed,
// Punctuation and Digit character sets with their shifts and latches, Binary
// Shift runs (5-bit lengths, 11-bit past 31), and FLG(n): FNC1 (GS1 when it
// leads the data, byte 0x1D elsewhere) and ECI designators. A structured
// append header (upper-case letters for place and count, after an optional
// message ID between spaces) is taken off the front. Takes the corrected,
// unstuffed data bits; hands on bytes and what the symbol says of them.
#pragma once

#include <string>
#include <vector>

#include "reader/common/BitStream.h"

namespace TavoCamImgSDK {
namespace reader {

struct AztecContent {
  std::string bytes;
  // FNC1 leading the data: GS1 (each later FNC1 is byte 0x1D in `bytes`).
  bool gs1 = false;
  // A rune (an 11 x 11 core alone): its value 0 to 255, and `bytes` that
  // value in decimal; -1 for a symbol with layers.
  int rune = -1;
  // The ECI designators met, in order (the bytes are kept as encoded).
  std::vector<int> ecis;
  // Structured append: this symbol's place and the count (1-based), 0 when
  // the symbol stands alone; the message ID when one was given.
  int sequence = 0, count = 0;
  std::string message_id;
  bool compact = false;
  int layers = 0;
};

// False when the bits break the encodation's rules (a reserved FLG, a
// Binary Shift run past the data); *out is then incomplete. A code cut
// short by the end of the data ends it (the last codeword's padding).
bool DecodeAztec(BitStream bits, AztecContent* out);

}  // namespace reader
}  // namespace TavoCamImgSDK
