#include "BrightnessTuner.h"

#include <cstddef>
#include <cstdint>

#include "core/BitmapChecks.h"
#include "core/Status.h"
#include "kernels/AnalysisRows.h"
#include "kernels/KernelClones.h"

namespace TavoCamImgSDK {

namespace {

// v + trunc(k * v / 128), kept when it lies in 0..254, otherwise 255 (a
// negative result also becomes 255).
void BuildGainTable(int k, uint8_t table[256]) {
  for (int v = 0; v < 256; ++v) {
    const int r = v + (k * v) / 128;
    table[v] = (r >= 0 && r <= 254) ? static_cast<uint8_t>(r) : 255;
  }
}

bool Supported(const Bitmap* b) {
  return b != nullptr && (b->GetFormat() == ClrFmt_RGBA || b->GetFormat() == ClrFmt_Gray);
}

// Pixel count of a bitmap whose storage is present; 0 otherwise.
size_t PixelCount(const Bitmap* b) {
  if (!HasPixels(b)) return 0;
  return static_cast<size_t>(b->GetWidth()) * static_cast<size_t>(b->GetHeight());
}

}  // namespace

BrightnessTuner::BrightnessTuner() = default;
BrightnessTuner::~BrightnessTuner() = default;

int BrightnessTuner::GetAverageBrightness(const Bitmap* bitmap, int& brightness) {
  if (!Supported(bitmap)) return kRejectedInput;
  const size_t n = PixelCount(bitmap);
  if (n == 0) {
    brightness = 0;
    return kOk;
  }
  const uint8_t* p = bitmap->GetDataAddrReadOnly();
  const uint64_t sum = bitmap->GetFormat() == ClrFmt_Gray ? kernels::SumBytes(p, n) : kernels::SumLumaRgba(p, n);
  // Single-precision quotient: identical to a float running sum while that
  // sum is exact (below 2^24), and without its drift on large pictures.
  brightness = static_cast<int>(static_cast<float>(sum) / static_cast<float>(n));
  return kOk;
}

int BrightnessTuner::SetAverageBrightnessAs(int target, int current, Bitmap* bitmap) {
  if (!Supported(bitmap)) return kRejectedInput;
  if (current == 0) return kOk;
  // 64-bit product: the low 16 bits are kept even when target x 128 would
  // not fit an int.
  const int64_t q = (int64_t{target} - current) * 128 / current;
  const int k = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(q) & 0xFFFFu));
  const size_t n = PixelCount(bitmap);
  if (n == 0) return kOk;
  uint8_t* p = bitmap->GetDataAddr();
  const bool grey = bitmap->GetFormat() == ClrFmt_Gray;
  // With g = 128 + k, v + trunc(k v / 128) is floor(g v / 128) for k >= 0 and
  // ceil(g v / 128) for k < 0: 16-bit arithmetic while g fits a byte, which
  // covers gains from 0 to almost 2. Other factors go through a table.
  const int g = 128 + k;
  if (g >= 0 && g <= 255) {
    const uint8_t round = k < 0 ? 127 : 0;
    if (grey) {
      kernels::Gain(p, n, static_cast<uint8_t>(g), round);
    } else {
      kernels::GainRgba(p, n, static_cast<uint8_t>(g), round);
    }
    return kOk;
  }
#if TAVO_HAVE_NEON
  if (g > 255) {
    // For k >= 128 every table entry is min(floor(g v / 128), 255), which the
    // wide-gain kernels work out without the table lookups NEON lacks.
    if (grey) {
      kernels::GainWide(p, n, static_cast<uint16_t>(g));
    } else {
      kernels::GainRgbaWide(p, n, static_cast<uint16_t>(g));
    }
    return kOk;
  }
#endif
  uint8_t table[256];
  BuildGainTable(k, table);
  if (grey) {
    kernels::MapBytes(p, n, table);
  } else {
    kernels::MapRgb(p, n, table);
  }
  return kOk;
}

int BrightnessTuner::SetAverageBrightnessAs(const Bitmap* reference, Bitmap* bitmap) {
  int a = 0;
  int status = GetAverageBrightness(reference, a);
  if (status != kOk) return status;
  // Its 0 would be no measurement, yet would turn the picture black.
  if (PixelCount(reference) == 0) return kRejectedInput;
  int b = 0;
  status = GetAverageBrightness(bitmap, b);
  if (status != kOk) return status;
  return SetAverageBrightnessAs(a, b, bitmap);
}

int BrightnessTuner::SetAverageBrightnessAs(int target, Bitmap* bitmap) {
  int b = 0;
  const int status = GetAverageBrightness(bitmap, b);
  if (status != kOk) return status;
  return SetAverageBrightnessAs(target, b, bitmap);
}

}  // namespace TavoCamImgSDK
