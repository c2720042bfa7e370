#include "reader/aztec/Codewords.h"

#include "reader/aztec/Layout.h"
#include "reader/common/ReedSolomon.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

const GaloisField& FieldFor(int bits) {
  switch (bits) {
    case 6: return GaloisField::Aztec6();
    case 8: return GaloisField::Aztec8();
    case 10: return GaloisField::Aztec10();
    default: return GaloisField::Aztec12();
  }
}

bool CorrectMode(std::vector<int> words, bool compact, AztecMode* mode) {
  const int data = compact ? 2 : 4;
  if (ReedSolomonCorrect(GaloisField::AztecMode(), &words, static_cast<int>(words.size()) - data) < 0) return false;
  int v = 0;
  for (int i = 0; i < data; ++i) v = v << 4 | words[static_cast<size_t>(i)];
  mode->compact = compact;
  if (compact) {
    mode->layers = (v >> 6) + 1;
    mode->data_words = (v & 63) + 1;
  } else {
    mode->layers = (v >> 11) + 1;
    mode->data_words = (v & 2047) + 1;
  }
  mode->rune = -1;
  return true;
}

}  // namespace

bool ReadAztecMode(const std::vector<uint8_t>& bits, bool compact, AztecMode* mode) {
  const size_t n = compact ? 28 : 40;
  if (bits.size() != n) return false;
  std::vector<int> words(n / 4, 0), flipped(n / 4, 0);
  for (size_t i = 0; i < n; ++i) {
    words[i / 4] = words[i / 4] << 1 | (bits[i] & 1);
    // A rune's message has every other bit flipped, the first one included.
    flipped[i / 4] = flipped[i / 4] << 1 | ((bits[i] & 1) ^ (i % 2 == 0 ? 1 : 0));
  }
  if (CorrectMode(words, compact, mode)) {
    const int bits_held = AztecLayerBits(compact, mode->layers) / AztecCodewordBits(mode->layers);
    return mode->data_words < bits_held;
  }
  if (!compact || !CorrectMode(flipped, true, mode)) return false;
  mode->rune = ((mode->layers - 1) << 6) | (mode->data_words - 1);
  mode->layers = 0;
  mode->data_words = 0;
  return true;
}

bool AztecDataBits(const std::vector<uint8_t>& dark, const AztecMode& mode, BitStream* bits, int* corrected) {
  *bits = BitStream();
  *corrected = 0;
  if (mode.layers < 1) return mode.rune >= 0;
  const int size = AztecSize(mode.compact, mode.layers);
  if (size == 0 || dark.size() != static_cast<size_t>(size) * size) return false;
  const std::vector<int> modules = AztecLayerModules(mode.compact, mode.layers);
  const int cw = AztecCodewordBits(mode.layers);
  const int total = static_cast<int>(modules.size()) / cw;
  if (mode.data_words >= total) return false;
  // The codewords fill the layers from their end; the bits left over lead.
  const size_t skip = modules.size() % static_cast<size_t>(cw);
  std::vector<int> words(static_cast<size_t>(total), 0);
  std::vector<int> erasures;
  const int full = (1 << cw) - 1;
  for (int w = 0; w < total; ++w) {
    int v = 0;
    for (int b = 0; b < cw; ++b)
      v = v << 1 | (dark[static_cast<size_t>(modules[skip + static_cast<size_t>(w * cw + b)])] & 1);
    words[static_cast<size_t>(w)] = v;
    if (w < mode.data_words && (v == 0 || v == full)) erasures.push_back(w);
  }
  const int fixed = ReedSolomonCorrect(FieldFor(cw), &words, total - mode.data_words, erasures);
  if (fixed < 0) return false;
  *corrected = fixed;
  for (int w = 0; w < mode.data_words; ++w) {
    const int v = words[static_cast<size_t>(w)];
    if (v == 0 || v == full) return false;
    // A run of cw - 1 equal bits had its complement stuffed after it.
    if (v == 1 || v == full - 1)
      bits->Append(static_cast<uint32_t>(v >> 1), cw - 1);
    else
      bits->Append(static_cast<uint32_t>(v), cw);
  }
  return true;
}

bool AztecGridMode(const std::vector<uint8_t>& dark, int size, AztecMode* mode) {
  if (size < 11 || size > 151 || dark.size() != static_cast<size_t>(size) * size) return false;
  // 19, 23 and 27 are sizes of both kinds.
  for (const bool compact : {true, false}) {
    // The mode ring must lie inside the grid.
    if (compact ? size > 27 : size < 19) continue;
    std::vector<int> xs, ys;
    AztecModeModules(compact, size / 2, size / 2, &xs, &ys);
    std::vector<uint8_t> bits(xs.size());
    for (size_t i = 0; i < xs.size(); ++i) bits[i] = dark[static_cast<size_t>(ys[i]) * size + xs[i]];
    if (!ReadAztecMode(bits, compact, mode)) continue;
    if (mode->rune >= 0 ? size == 11 : AztecSize(compact, mode->layers) == size) return true;
  }
  return false;
}

}  // namespace reader
}  // namespace TavoCamImgSDK
