// PDF417 crops, module rows, codeword blocks and data codewords through the
// reader: the detector and line reading, the row votes, the correction and
// every compaction. Byte 0 picks what the rest is: bits 7-6 10 or 11, data
// codewords (two bytes each, mod 929) for the high-level decoder; 01, a
// grey crop, its width (12 to 203) and height (12 to 75) in the next two
// bytes and its pixels after them (repeated); 00 with bit 5 set, module
// rows of 1 + byte 1 mod 30 columns, their count 1 + byte 2 mod 64, the
// modules the rest's bits (repeated); 00 otherwise, a symbol's codewords
// (two bytes each, mod 930, 929 an erasure) at EC level byte 0 mod 9.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reader/pdf417/Compaction.h"
#include "reader/pdf417/Correction.h"
#include "reader/pdf417/Read.h"

using namespace TavoCamImgSDK::reader;

namespace {

std::vector<int> Words(const uint8_t* data, size_t size, int mod) {
  std::vector<int> words;
  for (size_t i = 0; i + 1 < size && words.size() < 1000; i += 2) words.push_back(((data[i] << 8) | data[i + 1]) % mod);
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int how = data[0];
  ++data;
  --size;
  Pdf417Content content;
  if (how & 0x80) {
    DecodePdf417(Words(data, size, 929), &content);
    return 0;
  }
  if (how & 0x40) {
    if (size < 3) return 0;
    const int w = 12 + data[0] % 192, h = 12 + data[1] % 64;
    data += 2;
    size -= 2;
    std::vector<uint8_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = data[i % size];
    Point corners[4];
    ReadPdf417({px.data(), w, h}, &content, corners);
    return 0;
  }
  if (how & 0x20) {
    if (size < 3) return 0;
    const int width = 69 + 17 * (1 + data[0] % 30), lines = 1 + data[1] % 64;
    data += 2;
    size -= 2;
    std::vector<uint8_t> dark(static_cast<size_t>(width) * lines);
    for (size_t i = 0; i < dark.size(); ++i) dark[i] = (data[(i / 8) % size] >> (7 - i % 8)) & 1;
    ReadPdf417Modules(dark, lines, width, &content);
    return 0;
  }
  std::vector<int> words = Words(data, size, 930), out;
  for (int& w : words)
    if (w == 929) w = -1;
  int corrected = 0;
  if (Pdf417Data(words, how % 9, &out, &corrected)) DecodePdf417(out, &content);
  return 0;
}
