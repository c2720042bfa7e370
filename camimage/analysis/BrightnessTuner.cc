#include "BrightnessTuner.h"

#include <cstddef>
#include <cstdint>

namespace TavoCamImgSDK {

namespace {

constexpr int kBadFormat = 7;

// Blocks small enough that a 32-bit partial sum of 8-bit values cannot wrap.
constexpr size_t kSumBlock = size_t{1} << 16;

uint64_t SumGray(const uint8_t* p, size_t n) {
  uint64_t total = 0;
  while (n > 0) {
    const size_t m = n < kSumBlock ? n : kSumBlock;
    uint32_t s = 0;
    for (size_t i = 0; i < m; ++i) s += p[i];
    total += s;
    p += m;
    n -= m;
  }
  return total;
}

uint64_t SumLumaRgba(const uint8_t* p, size_t n) {
  uint64_t total = 0;
  while (n > 0) {
    const size_t m = n < kSumBlock ? n : kSumBlock;
    uint32_t s = 0;
    for (size_t i = 0; i < m; ++i) {
      const uint8_t* q = p + 4 * i;
      s += static_cast<uint32_t>(77 * q[0] + 151 * q[1] + 28 * q[2]) >> 8;
    }
    total += s;
    p += 4 * m;
    n -= m;
  }
  return total;
}

// v + trunc(k * v / 128), kept when it lies in 0..254, otherwise 255 (a
// negative result also becomes 255). Tabled once per call: 256 entries.
void BuildGainTable(int k, uint8_t table[256]) {
  for (int v = 0; v < 256; ++v) {
    const int r = v + (k * v) / 128;
    table[v] = (r >= 0 && r <= 254) ? static_cast<uint8_t>(r) : 255;
  }
}

void GainGray(uint8_t* p, size_t n, const uint8_t table[256]) {
  for (size_t i = 0; i < n; ++i) p[i] = table[p[i]];
}

void GainRgba(uint8_t* p, size_t n, const uint8_t table[256]) {
  for (size_t i = 0; i < n; ++i, p += 4) {
    p[0] = table[p[0]];
    p[1] = table[p[1]];
    p[2] = table[p[2]];
  }
}

bool Supported(const Bitmap* b) {
  return b != nullptr && (b->GetFormat() == ClrFmt_RGBA || b->GetFormat() == ClrFmt_Gray);
}

// Pixel count of a bitmap whose storage is present; 0 otherwise.
size_t PixelCount(const Bitmap* b) {
  if (b->GetDataAddrReadOnly() == nullptr || b->GetSize() <= 0) return 0;
  return static_cast<size_t>(b->GetWidth()) * static_cast<size_t>(b->GetHeight());
}

}  // namespace

BrightnessTuner::BrightnessTuner() = default;
BrightnessTuner::~BrightnessTuner() = default;

int BrightnessTuner::GetAverageBrightness(const Bitmap* bitmap, int& brightness) {
  if (!Supported(bitmap)) return kBadFormat;
  const size_t n = PixelCount(bitmap);
  if (n == 0) {
    brightness = 0;
    return 0;
  }
  const uint8_t* p = bitmap->GetDataAddrReadOnly();
  const uint64_t sum = bitmap->GetFormat() == ClrFmt_Gray ? SumGray(p, n) : SumLumaRgba(p, n);
  // Single-precision quotient: identical to a float running sum while that
  // sum is exact (below 2^24), and without its drift on large pictures.
  brightness = static_cast<int>(static_cast<float>(sum) / static_cast<float>(n));
  return 0;
}

int BrightnessTuner::SetAverageBrightnessAs(int target, int current, Bitmap* bitmap) {
  if (!Supported(bitmap)) return kBadFormat;
  if (current == 0) return 0;
  // 64-bit product: the low 16 bits are kept even when target x 128 would
  // not fit an int.
  const int64_t q = (int64_t{target} - current) * 128 / current;
  const int k = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(q) & 0xFFFFu));
  const size_t n = PixelCount(bitmap);
  if (n == 0) return 0;
  uint8_t table[256];
  BuildGainTable(k, table);
  uint8_t* p = bitmap->GetDataAddr();
  if (bitmap->GetFormat() == ClrFmt_Gray) {
    GainGray(p, n, table);
  } else {
    GainRgba(p, n, table);
  }
  return 0;
}

int BrightnessTuner::SetAverageBrightnessAs(const Bitmap* reference, Bitmap* bitmap) {
  int a = 0;
  int status = GetAverageBrightness(reference, a);
  if (status != 0) return status;
  int b = 0;
  status = GetAverageBrightness(bitmap, b);
  if (status != 0) return status;
  return SetAverageBrightnessAs(a, b, bitmap);
}

int BrightnessTuner::SetAverageBrightnessAs(int target, Bitmap* bitmap) {
  int b = 0;
  const int status = GetAverageBrightness(bitmap, b);
  if (status != 0) return status;
  return SetAverageBrightnessAs(target, b, bitmap);
}

}  // namespace TavoCamImgSDK
