// Plain loops for the compiler to vectorise. On x86-64 each also gets AVX-512
// and AVX2 clones picked at load time; elsewhere (ARM) the baseline is
// already NEON.
#include "kernels/QrRows.h"

#include <cstring>

#include "kernels/KernelClones.h"

namespace TavoCamImgSDK {
namespace kernels {

namespace {

constexpr size_t kCrossBlock = 64;  // pixels per block: one AVX-512 vector of bytes

inline uint16_t LoadPair(const uint8_t* p) {
  uint16_t w;
  std::memcpy(&w, p, 2);
  return w;
}

// out[x] for x in [0, 64) of the block, two pixels per 16-bit word: the even
// pixel's five bytes summed in one word and the odd pixel's in another, with
// masks and shifts only, so no lane shuffles are needed. The word order
// within a pair does not matter: the same split is applied on the way back.
// x / 5 == (x * 13108) >> 16 for every x below 3276 (sums are at most 1275).
inline __attribute__((always_inline)) void CrossFilterBlock(const uint8_t* __restrict up, const uint8_t* __restrict mid,
                                                            const uint8_t* __restrict down, uint8_t* __restrict out) {
  for (size_t i = 0; i < kCrossBlock / 2; ++i) {
    const uint16_t u = LoadPair(up + 2 * i);
    const uint16_t d = LoadPair(down + 2 * i);
    const uint16_t m = LoadPair(mid + 2 * i);
    const uint16_t l = LoadPair(mid + 2 * i - 1);
    const uint16_t r = LoadPair(mid + 2 * i + 1);
    const uint16_t pair = static_cast<uint16_t>((m & 255) + (m >> 8));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Low byte: pixel 2i (left neighbour in l's low byte); high byte: pixel
    // 2i + 1 (right neighbour in r's high byte).
    const uint16_t lo = static_cast<uint16_t>((u & 255) + (d & 255) + pair + (l & 255));
    const uint16_t hi = static_cast<uint16_t>((u >> 8) + (d >> 8) + pair + (r >> 8));
#else
    const uint16_t lo = static_cast<uint16_t>((u & 255) + (d & 255) + pair + (r & 255));
    const uint16_t hi = static_cast<uint16_t>((u >> 8) + (d >> 8) + pair + (l >> 8));
#endif
    const uint16_t qlo = static_cast<uint16_t>((uint32_t{lo} * 13108u) >> 16);
    const uint16_t qhi = static_cast<uint16_t>((uint32_t{hi} * 13108u) >> 16);
    const uint16_t w = static_cast<uint16_t>(qlo | (qhi << 8));
    std::memcpy(out + 2 * i, &w, 2);
  }
}

}  // namespace

TAVO_KERNEL
void CrossFilterRow(const uint8_t* __restrict up, const uint8_t* __restrict mid, const uint8_t* __restrict down,
                    uint8_t* __restrict out, size_t n) {
  if (n >= kCrossBlock) {
    // Whole blocks, the last one moved back to end at n: it redoes a few
    // pixels from the same sources, which gives the same bytes.
    size_t x = 0;
    for (; x + kCrossBlock <= n; x += kCrossBlock) CrossFilterBlock(up + x, mid + x, down + x, out + x);
    if (x < n) {
      x = n - kCrossBlock;
      CrossFilterBlock(up + x, mid + x, down + x, out + x);
    }
    return;
  }
  // Column -1 through a pointer of its own: unsigned x - 1 would wrap.
  const uint8_t* left = mid - 1;
  const uint8_t* right = mid + 1;
  // 16-bit sums (at most 1275) let the division by 5 vectorise as a multiply.
  for (size_t x = 0; x < n; ++x) {
    const uint16_t sum = static_cast<uint16_t>(up[x] + down[x] + left[x] + mid[x] + right[x]);
    out[x] = static_cast<uint8_t>(sum / 5);
  }
}

TAVO_KERNEL
void BinariseRow(uint8_t* p, size_t n, int mean) {
  // A byte threshold lets the comparison run on whole vectors of bytes; a
  // mean outside 1..255 puts every byte on one side.
  if (mean <= 0 || mean > 255) {
    std::memset(p, mean <= 0 ? 255 : 0, n);
    return;
  }
  const uint8_t t = static_cast<uint8_t>(mean);
  for (size_t i = 0; i < n; ++i) p[i] = p[i] >= t ? 255 : 0;
}

}  // namespace kernels
}  // namespace TavoCamImgSDK
