// Every row kernel against a plain loop, on random rows of many lengths
// (empty, one, odd, around the vector widths and the kernels' block sizes)
// and start offsets. CMakeLists.txt builds this test once per code path: the
// load-time pick, the baseline, and each level the clones are made for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "kernels/AnalysisRows.h"
#include "kernels/QrRows.h"
#include "nv21_kernels.h"

#ifndef TAVO_KERNEL_LEVEL
// Level 0 asks nothing of the CPU: CpuRunsVariant() then returns true.
#define TAVO_KERNEL_LEVEL 0
#endif

namespace {

namespace kn = TavoCamImgSDK::kernels;

// Whether this machine has every instruction set that the build's level uses. SetUp() asks before
// a kernel runs, because an unsupported instruction would kill the whole test program instead of
// failing one test.
bool CpuRunsVariant() {
#if TAVO_KERNEL_LEVEL == 3
  return __builtin_cpu_supports("avx2");
#elif TAVO_KERNEL_LEVEL == 4
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx2");
#else
  return true;
#endif
}

// Bytes of one row in a block of its own that ends `after` bytes past the
// row, so that a sanitizer or Valgrind sees any access beyond what the kernel
// may touch. `offset` bytes before (plus `before` the kernel may read) shift
// the start off any alignment.
class Row {
 public:
  // For n = 10, offset = 3 and one byte either side, the block has 15 bytes and the row starts at
  // index 4. The vector zeroes its bytes, which the longest-span Laplace test relies on for its
  // zero rows.
  Row(size_t n, size_t offset, size_t before, size_t after) : block_(offset + before + n + after), start_(offset + before) {}
  uint8_t* get() { return block_.data() + start_; }
  uint8_t* begin() { return block_.data(); }
  uint8_t* end() { return block_.data() + block_.size(); }
  std::vector<uint8_t>& block() { return block_; }

 private:
  std::vector<uint8_t> block_;
  size_t start_;
};

// Shared fixture for the kernel tests. GoogleTest builds a new one for each test, so the generator
// restarts from its fixed seed and a test sees the same data whichever other tests run. Adding or
// moving a random draw inside a test changes all the data after it.
class RowKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp() also keeps the test body from running. The message is joined at compile
    // time, so TAVO_KERNEL_VARIANT has to be a string literal.
    if (!CpuRunsVariant()) GTEST_SKIP() << "this CPU cannot run the " TAVO_KERNEL_VARIANT " kernels";
  }

  // Random bytes of one of three kinds: uniform, only 0 and 255 (the clamps),
  // or close to one value (small differences).
  void Fill(uint8_t* p, size_t n) {
    // The kind is chosen once per call, so a whole row is of one kind, and rows filled separately
    // can differ in kind.
    const unsigned kind = rng_() % 3;
    const int centre = static_cast<int>(rng_() % 256);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t r = rng_();
      if (kind == 0) {
        p[i] = static_cast<uint8_t>(r);
      } else if (kind == 1) {
        p[i] = (r & 1) ? 255 : 0;
      } else {
        // r % 9 - 4 moves the value by -4..4; a centre of 254 can reach 258 and is clamped to 255.
        p[i] = static_cast<uint8_t>(std::clamp(centre + static_cast<int>(r % 9) - 4, 0, 255));
      }
    }
  }
  // Fills the whole block, including the neighbours before and after the row, so kernels that read
  // them get varied values too.
  void Fill(Row& row) { Fill(row.begin(), row.block().size()); }

  // At least half of the rows start right at the block's beginning; the others are shifted by 0 to
  // 63 bytes.
  size_t Offset() { return rng_() % 2 ? 0 : rng_() % 64; }

  std::vector<size_t> Lengths() {
    std::vector<size_t> n = {0, 1, 2, 3, 5, 7, 8, 9, 255, 256, 257, 1000, 1023, 4099};
    for (size_t w : {16, 32, 64, 128}) {
      // For w = 16 this gives 15, 16, 17, 31, 33 and 55: one short of a vector, exact, one over,
      // and several vectors with a tail.
      for (size_t d : {w - 1, w, w + 1, 2 * w - 1, 2 * w + 1, 3 * w + 7}) n.push_back(d);
    }
    for (int i = 0; i < 24; ++i) n.push_back(rng_() % 3000);
    return n;
  }

  std::mt19937 rng_{20240611};
};

// ---- analysis kernels ----

uint32_t LaplaceRef(const uint8_t* up, const uint8_t* mid, const uint8_t* down, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; ++i) {
    // The signed index makes i - 1 a plain -1 at the first pixel, so mid needs one readable byte
    // on either side while up and down need none.
    const int v = mid[static_cast<ptrdiff_t>(i) - 1] + mid[i + 1] + up[i] + down[i] - 4 * mid[i];
    // The two signs are treated differently: a negative response counts in full, up to 1020, while
    // a positive one is capped at 255. A kernel that caps both or neither fails.
    s += static_cast<uint32_t>(v < 0 ? -v : std::min(v, 255));
  }
  return s;
}

TEST_F(RowKernels, LaplaceRowMatchesPlainLoop) {
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    Row up(n, Offset(), 0, 0), mid(n, Offset(), 1, 1), down(n, Offset(), 0, 0);
    Fill(up), Fill(mid), Fill(down);
    EXPECT_EQ(kn::LaplaceRow(up.get(), mid.get(), down.get(), n), LaplaceRef(up.get(), mid.get(), down.get(), n));
  }
}

TEST_F(RowKernels, LaplaceRowLongestSpanDoesNotWrap) {
  // Alternating 255 / 0 between zero rows: 1020 and 255 per pixel pair.
  const size_t n = kn::kMaxSpan;
  Row up(n, 0, 0, 0), mid(n, 3, 1, 1), down(n, 0, 0, 0);
  // i = 0 writes the byte before the row, so even pixels are 0 and odd ones 255. A 255 pixel gives
  // |0 - 1020| = 1020, a 0 pixel gives 510 capped to 255.
  for (size_t i = 0; i < n + 2; ++i) mid.get()[static_cast<ptrdiff_t>(i) - 1] = (i & 1) ? 0 : 255;
  const uint32_t want = LaplaceRef(up.get(), mid.get(), down.get(), n);
  // Checks the reference itself: the mean is about 637 per pixel, so a 32-bit sum that had wrapped
  // would fall short of 600 * n. Without this, kernel and reference could wrap alike and still
  // agree.
  EXPECT_GT(uint64_t{want}, uint64_t{600} * n);
  EXPECT_EQ(kn::LaplaceRow(up.get(), mid.get(), down.get(), n), want);
}

uint32_t SobelRef(const uint8_t* a, const uint8_t* b, const uint8_t* c, size_t n) {
  uint32_t count = 0;
  for (size_t k = 0; k < n; ++k) {
    const ptrdiff_t i = static_cast<ptrdiff_t>(k);
    const int gx = (a[i + 1] + 2 * b[i + 1] + c[i + 1]) - (a[i - 1] + 2 * b[i - 1] + c[i - 1]);
    const int gy = (a[i - 1] + 2 * a[i] + a[i + 1]) - (c[i - 1] + 2 * c[i] + c[i + 1]);
    // The comparison is strict. A vertical edge with a step of 55 gives |gx| = 4 * 55 = 220 and is
    // not counted; a step of 56 gives 224 and is.
    count += std::abs(gx) + std::abs(gy) > 220;
  }
  return count;
}

TEST_F(RowKernels, SobelRowMatchesPlainLoop) {
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    // All three rows are read one pixel beyond each end, so each gets a byte of margin on both
    // sides.
    Row a(n, Offset(), 1, 1), b(n, Offset(), 1, 1), c(n, Offset(), 1, 1);
    Fill(a), Fill(b), Fill(c);
    EXPECT_EQ(kn::SobelRow(a.get(), b.get(), c.get(), n), SobelRef(a.get(), b.get(), c.get(), n));
  }
}

TEST_F(RowKernels, SumsMatchPlainLoops) {
  std::vector<size_t> lengths = Lengths();
  // Past the kernels' inner blocks (32 x 256 bytes, 65536 pixels).
  for (size_t n : {8191, 8192, 8193, 3 * 8192 + 33, 65535, 65536, 65537, 150001}) lengths.push_back(n);
  for (size_t n : lengths) {
    SCOPED_TRACE(n);
    Row bytes(n, Offset(), 0, 0), rgba(4 * n, Offset(), 0, 0);
    Fill(bytes), Fill(rgba);
    // Odd lengths such as 8193 and 65537 become all 255 to push the kernels' partial sums to their
    // limit; even ones such as 8192 and 65536 keep random bytes.
    if (n > 8000 && (n & 1)) {  // the largest sums
      std::fill(bytes.begin(), bytes.end(), 255);
      std::fill(rgba.begin(), rgba.end(), 255);
    }
    uint64_t sum = 0, luma = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* q = rgba.get() + 4 * i;
      sum += bytes.get()[i];
      // The weights add up to 256, so white gives exactly 255. The shift drops the fraction for
      // each pixel before adding; a kernel that sums first and shifts once would give a larger
      // total. Alpha plays no part.
      luma += (77 * q[0] + 151 * q[1] + 28 * q[2]) >> 8;
    }
    EXPECT_EQ(kn::SumBytes(bytes.get(), n), sum);
    EXPECT_EQ(kn::SumLumaRgba(rgba.get(), n), luma);
  }
}

// The gain has 7 fraction bits, so g = 128 means 1.0. With g = 192 and round = 64, v = 100 gives
// 19264 >> 7 = 150, and v = 200 gives 300, capped to 255. The largest sum, 255 * 255 + 255 =
// 65280, still fits in 16 bits.
uint8_t GainOf(uint8_t v, uint8_t g, uint8_t round) { return static_cast<uint8_t>(std::min((v * g + round) >> 7, 255)); }

TEST_F(RowKernels, GainAndMapsMatchPlainLoops) {
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    // Lengths divisible by 5 use the largest gain and rounding together, the case nearest to a
    // 16-bit overflow; the others draw both at random.
    const uint8_t g = static_cast<uint8_t>(n % 5 == 0 ? 255 : rng_());
    const uint8_t round = static_cast<uint8_t>(n % 5 == 0 ? 255 : rng_());
    uint8_t table[256];
    for (auto& t : table) t = static_cast<uint8_t>(rng_());

    Row grey(n, Offset(), 0, 0), rgba(4 * n, Offset(), 0, 0);
    Fill(grey), Fill(rgba);
    // The kernels work in place, so the inputs are saved both to compute the expected bytes and to
    // restore the rows for the table kernels.
    std::vector<uint8_t> grey_in(grey.get(), grey.get() + n), rgba_in(rgba.get(), rgba.get() + 4 * n);

    kn::Gain(grey.get(), n, g, round);
    kn::GainRgba(rgba.get(), n, g, round);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(grey.get()[i], GainOf(grey_in[i], g, round)) << i;
    for (size_t i = 0; i < 4 * n; ++i) {
      // Every fourth byte is alpha and has to come through unchanged.
      ASSERT_EQ(rgba.get()[i], (i & 3) == 3 ? rgba_in[i] : GainOf(rgba_in[i], g, round)) << i;
    }

    // Undo the gain first, so that the table lookups are checked against the same saved inputs.
    std::copy(grey_in.begin(), grey_in.end(), grey.get());
    std::copy(rgba_in.begin(), rgba_in.end(), rgba.get());
    kn::MapBytes(grey.get(), n, table);
    kn::MapRgb(rgba.get(), n, table);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(grey.get()[i], table[grey_in[i]]) << i;
    for (size_t i = 0; i < 4 * n; ++i) {
      ASSERT_EQ(rgba.get()[i], (i & 3) == 3 ? rgba_in[i] : table[rgba_in[i]]) << i;
    }
  }
}

// ---- QR filters ----

TEST_F(RowKernels, CrossFilterRowMatchesPlainLoopAndKeepsTheEnds) {
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    const int w = static_cast<int>(n);
    Row up(n, Offset(), 0, 0), mid(n, Offset(), 0, 0), down(n, Offset(), 0, 0), out(n, Offset(), 0, 0);
    Fill(up), Fill(mid), Fill(down), Fill(out);
    // The output row starts with random bytes, and this copy shows whether the two end pixels were
    // left as they were.
    const std::vector<uint8_t> before(out.get(), out.get() + n);
    kn::CrossFilterRow(up.get(), mid.get(), down.get(), out.get(), w);
    for (int x = 0; x < w; ++x) {
      // The end pixels lack a left or right neighbour, so they are not written; for widths 1 and 2
      // that is the whole row. Elsewhere the mean of five is truncated, and 5 * 255 / 5 = 255
      // needs no clamp.
      const uint8_t want = (x == 0 || x == w - 1)
                               ? before[x]
                               : static_cast<uint8_t>((up.get()[x] + down.get()[x] + mid.get()[x - 1] + mid.get()[x] +
                                                       mid.get()[x + 1]) / 5);
      ASSERT_EQ(out.get()[x], want) << x;
    }
  }
}

TEST_F(RowKernels, BinariseRowMatchesPlainLoop) {
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    // The range is -3..258. At 0 or below every pixel turns white and at 256 or above every pixel
    // turns black, so a kernel that narrows the mean to a byte first is caught.
    const int mean = static_cast<int>(rng_() % 262) - 3;  // a little outside 0..255 too
    Row row(n, Offset(), 0, 0);
    Fill(row);
    const std::vector<uint8_t> in(row.get(), row.get() + n);
    kn::BinariseRow(row.get(), n, mean);
    // A pixel equal to the mean becomes 255, not 0.
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(row.get()[i], in[i] < mean ? 0 : 255) << i << " mean " << mean;
  }
}

// ---- NV21 frames ----

uint8_t Y10(int r, int g, int b) { return static_cast<uint8_t>((306 * r + 601 * g + 117 * b) >> 10); }
// 131072 is 128 * 1024, the chroma midpoint. The weights cancel, so any grey gives exactly 128.
// The lowest case, r = g = 255 with b = 0, leaves 512 >> 10 = 0, so no lower clamp is needed.
uint8_t U10(int r, int g, int b) { return static_cast<uint8_t>(std::min((512 * b - 339 * g - 173 * r + 131072) >> 10, 255)); }
uint8_t V10(int r, int g, int b) { return static_cast<uint8_t>(std::min((512 * r - 429 * g - 83 * b + 131072) >> 10, 255)); }
// Takes a value scaled by 1024. The sign is tested before the shift, so negative values become 0.
uint8_t Clip10(int t) { return static_cast<uint8_t>(t < 0 ? 0 : std::min(t >> 10, 255)); }

// The padded NV21 frame by the formulas; pixels beyond the picture are black.
std::vector<uint8_t> Nv21Ref(const uint8_t* rgba, int w, int h, int pw, int ph) {
  static const uint8_t kBlack[4] = {0, 0, 0, 255};
  // Padding reads as black, which comes out as luma 0 and chroma 128.
  auto px = [&](int x, int y) { return x < w && y < h ? rgba + (static_cast<size_t>(y) * w + x) * 4 : kBlack; };
  // One luma byte per pixel plus half as many chroma bytes; pw and ph have to be even for the
  // pairs to fill the frame.
  std::vector<uint8_t> f(static_cast<size_t>(pw) * ph * 3 / 2);
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) f[static_cast<size_t>(y) * pw + x] = Y10(px(x, y)[0], px(x, y)[1], px(x, y)[2]);
  }
  for (int j = 0; j < ph / 2; ++j) {
    uint8_t* vu = f.data() + static_cast<size_t>(pw) * ph + static_cast<size_t>(j) * pw;
    for (int i = 0; i < pw / 2; ++i) {
      // With an odd w or h, the last block's lower odd pixel lies in the padding. A 1 x 1 picture
      // thus takes V from black (128) but U from its real pixel.
      const uint8_t* lower = px(2 * i + 1, 2 * j + 1);  // V from the lower row's odd pixel
      const uint8_t* upper = px(2 * i, 2 * j);          // U from the upper row's even pixel
      vu[2 * i] = V10(lower[0], lower[1], lower[2]);
      vu[2 * i + 1] = U10(upper[0], upper[1], upper[2]);
    }
  }
  return f;
}

std::vector<uint8_t> RgbaRef(const uint8_t* frame, int w, int h, bool v_first) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  const uint8_t* chroma = frame + static_cast<size_t>(w) * h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // A 2 x 2 block shares one pair: y / 2 picks the chroma row and x & ~1 the pair's first
      // byte, so x = 4 and x = 5 both read from offset 4.
      const uint8_t* pair = chroma + static_cast<size_t>(y / 2) * w + (x & ~1);
      const int u = pair[v_first ? 1 : 0] - 128;
      const int v = pair[v_first ? 0 : 1] - 128;
      // Luma is scaled by 1024 to match the factors below, and Clip10() removes the scale after
      // the sum, so each channel is rounded down only once.
      const int l = 1024 * frame[static_cast<size_t>(y) * w + x];
      uint8_t* o = &out[(static_cast<size_t>(y) * w + x) * 4];
      o[0] = Clip10(l + 1436 * v);
      o[1] = Clip10(l - 731 * v - 352 * u);
      o[2] = Clip10(l + 1815 * u);
      o[3] = 255;
    }
  }
  return out;
}

TEST_F(RowKernels, Nv21FromRgbaMatchesTheFormulas) {
  std::vector<int> widths = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 257};
  for (int i = 0; i < 12; ++i) widths.push_back(1 + static_cast<int>(rng_() % 700));
  for (int w : widths) {
    const int h = 1 + static_cast<int>(rng_() % 9);
    // For w = 5 this gives 6, 8 or 10, and for w = 4 it can stay 4, so frames with and without
    // black columns both occur.
    const int pw = (w + static_cast<int>(rng_() % 6) + 1) & ~1;  // even, at least w
    const int ph = (h + static_cast<int>(rng_() % 4) + 1) & ~1;
    SCOPED_TRACE(testing::Message() << w << "x" << h << " in " << pw << "x" << ph);
    Row rgba(static_cast<size_t>(w) * h * 4, Offset(), 0, 0);
    Fill(rgba);
    // The frame has no spare bytes behind it, so a kernel that stores a full vector at the end
    // runs out of the block, where a sanitizer can see it.
    Row frame(static_cast<size_t>(pw) * ph * 3 / 2, Offset(), 0, 0);
    kerneltest::Nv21FromRgba(rgba.get(), w, h, frame.get(), pw, ph);
    const std::vector<uint8_t> want = Nv21Ref(rgba.get(), w, h, pw, ph);
    ASSERT_EQ(std::vector<uint8_t>(frame.get(), frame.get() + want.size()), want);
  }
}

TEST_F(RowKernels, Nv21FromRgbaOverEveryRedAndGreen) {
  // 256 x 256 pictures with R = x and G = y, for a spread of blues.
  const int w = 256, h = 256;
  Row rgba(static_cast<size_t>(w) * h * 4, 0, 0, 0);
  Row frame(static_cast<size_t>(w) * h * 3 / 2, 0, 0, 0);
  // Steps of 17 give 16 blues and include both 0 and 255.
  for (int b = 0; b < 256; b += 17) {
    SCOPED_TRACE(b);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = rgba.get() + (static_cast<size_t>(y) * w + x) * 4;
        p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(b), p[3] = 255;
      }
    }
    kerneltest::Nv21FromRgba(rgba.get(), w, h, frame.get(), w, h);
    // Luma meets every red and green pair here. Chroma is subsampled, so U sees only even values
    // of both and V only odd ones.
    ASSERT_EQ(frame.block(), Nv21Ref(rgba.get(), w, h, w, h));
  }
}

TEST_F(RowKernels, RgbaFromSemiPlanarMatchesTheFormulas) {
  // Only even widths, as each chroma row holds whole pairs; 0 checks that an empty frame is left
  // alone.
  std::vector<int> widths = {0, 2, 4, 6, 8, 14, 16, 18, 30, 32, 34, 62, 64, 66, 126, 128, 130, 256, 258};
  for (int i = 0; i < 12; ++i) widths.push_back(2 * static_cast<int>(rng_() % 400));
  for (int w : widths) {
    // The same kernel handles both byte orders, so each width is tried with V first and with U
    // first; a swapped pair would exchange the red and blue shifts.
    for (bool v_first : {true, false}) {
      const int h = 2 * (1 + static_cast<int>(rng_() % 5));
      SCOPED_TRACE(testing::Message() << w << "x" << h << (v_first ? " NV21" : " NV12"));
      Row frame(static_cast<size_t>(w) * h * 3 / 2, Offset(), 0, 0);
      Fill(frame);
      Row rgba(static_cast<size_t>(w) * h * 4, Offset(), 0, 0);
      kerneltest::RgbaFromSemiPlanar(frame.get(), w, h, v_first, rgba.get());
      const std::vector<uint8_t> want = RgbaRef(frame.get(), w, h, v_first);
      ASSERT_EQ(std::vector<uint8_t>(rgba.get(), rgba.get() + want.size()), want);
    }
  }
}

TEST_F(RowKernels, RgbaFromSemiPlanarOverEveryChromaPair) {
  // Chroma row j, pair i holds V = j, U = i; random luma.
  const int w = 512, h = 512;
  Row frame(static_cast<size_t>(w) * h * 3 / 2, 0, 0, 0);
  // Only the luma plane is filled at random; the chroma plane is written pair by pair below.
  Fill(frame.get(), static_cast<size_t>(w) * h);
  // Column 0 belongs to the pair with U = 0, so each V meets luma 0 and luma 255 there, which
  // drives the clamps at both ends.
  for (int y = 0; y < h; ++y) frame.get()[static_cast<size_t>(y) * w] = (y & 1) ? 255 : 0;
  uint8_t* vu = frame.get() + static_cast<size_t>(w) * h;
  for (int j = 0; j < h / 2; ++j) {
    for (int i = 0; i < w / 2; ++i) {
      vu[static_cast<size_t>(j) * w + 2 * i] = static_cast<uint8_t>(j);
      vu[static_cast<size_t>(j) * w + 2 * i + 1] = static_cast<uint8_t>(i);
    }
  }
  Row rgba(static_cast<size_t>(w) * h * 4, 0, 0, 0);
  kerneltest::RgbaFromSemiPlanar(frame.get(), w, h, true, rgba.get());
  // The row has no offset or margins, so its block is exactly the picture and can be compared
  // whole.
  ASSERT_EQ(rgba.block(), RgbaRef(frame.get(), w, h, true));
}

}  // namespace
