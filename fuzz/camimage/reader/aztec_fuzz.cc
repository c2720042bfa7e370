// Aztec crops, module grids and data bits through the reader: the bullseye
// detector and the edge refit, the mode message, the layers' codewords and
// every character set. Byte 0 picks what the rest is: bits 7-6 00, a grid of
// size number (byte 0 mod 37: 0 a rune, 1-4 compact, 5-36 full range) whose
// modules are the rest's bits, row by row (short input repeats); 01, a grey
// crop, its width and height (11 to 138) in the next two bytes and its
// pixels after them (repeated); 1x, data bits for the encodation decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/aztec/Encodation.h"
#include "reader/aztec/Layout.h"
#include "reader/aztec/Read.h"

using namespace TavoCamImgSDK::reader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int how = data[0];
  ++data;
  --size;
  AztecContent content;
  if (how & 0x80) {
    BitStream bits;
    for (size_t i = 0; i < size; ++i) bits.Append(data[i], 8);
    DecodeAztec(bits, &content);
    return 0;
  }
  if (how & 0x40) {
    if (size < 3) return 0;
    const int w = 11 + data[0] % 128, h = 11 + data[1] % 128;
    data += 2;
    size -= 2;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = data[i % size];
    TavoCamImgSDK::reader::Point corners[4];
    ReadAztec({px.data(), w, h}, &content, corners);
    return 0;
  }
  const int n = how % 37;
  const int side = n == 0 ? 11 : n <= 4 ? AztecSize(true, n) : AztecSize(false, n - 4);
  std::vector<uint8_t> dark(static_cast<size_t>(side) * side, 0);
  for (size_t i = 0; i < dark.size() && size > 0; ++i) dark[i] = (data[(i / 8) % size] >> (7 - i % 8)) & 1;
  ReadAztecGrid(dark, side, &content);
  return 0;
}
