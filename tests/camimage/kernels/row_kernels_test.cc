// Every row kernel against a plain loop, on random rows of many lengths
// (empty, one, odd, around the vector widths and the kernels' block sizes)
// and start offsets; a kernel writes exactly its n outputs. CMakeLists.txt builds this test once per code path: the
// load-time pick, the baseline, and each level the clones are made for; on
// 32-bit ARM the NEON paths and the plain loops. The per-pixel formulas are
// also checked over every input they take (all 2^24 RGB triples, every byte
// at every gain), where arithmetic shortcuts fail on single values that
// random rows miss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kernels/AnalysisRows.h"
#include "kernels/CensusRows.h"
#include "kernels/Nv21Rows.h"
#include "kernels/QrRows.h"
#include "kernels/ReaderRows.h"

#ifndef TAVO_KERNEL_LEVEL
#define TAVO_KERNEL_LEVEL 0
#endif

namespace {

namespace kn = TavoCamImgSDK::kernels;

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
  Row(size_t n, size_t offset, size_t before, size_t after)
      : block_(offset + before + n + after), start_(offset + before) {}
  uint8_t* get() { return block_.data() + start_; }
  uint8_t* begin() { return block_.data(); }
  uint8_t* end() { return block_.data() + block_.size(); }
  std::vector<uint8_t>& block() { return block_; }
  // Whether the bytes around the first `n` of the row still match `before`
  // (an earlier copy of the block): a kernel writes only its outputs.
  bool SameOutside(const std::vector<uint8_t>& before, size_t n) const {
    return std::equal(before.begin(), before.begin() + start_, block_.begin()) &&
           std::equal(before.begin() + start_ + n, before.end(), block_.begin() + start_ + n);
  }

 private:
  std::vector<uint8_t> block_;
  size_t start_;
};

class RowKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CpuRunsVariant()) GTEST_SKIP() << "this CPU cannot run the " TAVO_KERNEL_VARIANT " kernels";
  }

  // Random bytes of one of three kinds: uniform, only 0 and 255 (the clamps),
  // or close to one value (small differences).
  void Fill(uint8_t* p, size_t n) {
    const unsigned kind = rng_() % 3;
    const int centre = static_cast<int>(rng_() % 256);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t r = rng_();
      if (kind == 0) {
        p[i] = static_cast<uint8_t>(r);
      } else if (kind == 1) {
        p[i] = (r & 1) ? 255 : 0;
      } else {
        p[i] = static_cast<uint8_t>(std::clamp(centre + static_cast<int>(r % 9) - 4, 0, 255));
      }
    }
  }
  void Fill(Row& row) { Fill(row.begin(), row.block().size()); }

  size_t Offset() { return rng_() % 2 ? 0 : rng_() % 64; }

  std::vector<size_t> Lengths() {
    std::vector<size_t> n = {0, 1, 2, 3, 5, 7, 8, 9, 255, 256, 257, 1000, 1023, 4099};
    for (size_t w : {16, 32, 64, 128}) {
      for (size_t d : {w - 1, w, w + 1, 2 * w - 1, 2 * w + 1, 3 * w + 7}) n.push_back(d);
    }
    for (int i = 0; i < 24; ++i) n.push_back(rng_() % 3000);
    return n;
  }

  std::mt19937 rng_{20240611};
};

// The first index where two byte vectors differ, or -1.
long FirstDifference(const std::vector<uint8_t>& a, const uint8_t* b) {
  const auto m = std::mismatch(a.begin(), a.end(), b);
  return m.first == a.end() ? -1 : static_cast<long>(m.first - a.begin());
}

// ---- analysis kernels ----

uint32_t LaplaceRef(const uint8_t* up, const uint8_t* mid, const uint8_t* down, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; ++i) {
    const int v = mid[static_cast<ptrdiff_t>(i) - 1] + mid[i + 1] + up[i] + down[i] - 4 * mid[i];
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
  for (size_t i = 0; i < n + 2; ++i) mid.get()[static_cast<ptrdiff_t>(i) - 1] = (i & 1) ? 0 : 255;
  const uint32_t want = LaplaceRef(up.get(), mid.get(), down.get(), n);
  EXPECT_GT(uint64_t{want}, uint64_t{600} * n);
  EXPECT_EQ(kn::LaplaceRow(up.get(), mid.get(), down.get(), n), want);
}

uint32_t SobelRef(const uint8_t* a, const uint8_t* b, const uint8_t* c, size_t n) {
  uint32_t count = 0;
  for (size_t k = 0; k < n; ++k) {
    const ptrdiff_t i = static_cast<ptrdiff_t>(k);
    const int gx = (a[i + 1] + 2 * b[i + 1] + c[i + 1]) - (a[i - 1] + 2 * b[i - 1] + c[i - 1]);
    const int gy = (a[i - 1] + 2 * a[i] + a[i + 1]) - (c[i - 1] + 2 * c[i] + c[i + 1]);
    count += std::abs(gx) + std::abs(gy) > 220;
  }
  return count;
}

TEST_F(RowKernels, SobelRowMatchesPlainLoop) {
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    Row a(n, Offset(), 1, 1), b(n, Offset(), 1, 1), c(n, Offset(), 1, 1);
    Fill(a), Fill(b), Fill(c);
    EXPECT_EQ(kn::SobelRow(a.get(), b.get(), c.get(), n), SobelRef(a.get(), b.get(), c.get(), n));
  }
}

TEST_F(RowKernels, SobelAreaMatchesItsRows) {
  // Areas of a random picture, each with a one-pixel ring around it in the
  // buffer; widths around the 16-column strips.
  std::vector<std::pair<size_t, size_t>> areas;
  for (size_t n : {1, 2, 15, 16, 17, 31, 33, 127, 128, 300}) {
    for (size_t rows : {1, 2, 5, 40}) areas.emplace_back(n, rows);
  }
  // Strips count in 16-bit lanes for up to 65535 rows at a time (two rows a
  // step on A64): a tall one crosses that limit with odd rows left over.
  areas.emplace_back(17, 2 * 65535 + 3);
  for (const auto& [n, rows] : areas) {
    SCOPED_TRACE(testing::Message() << n << " x " << rows);
    const size_t stride = n + 2 + rng_() % 5;
    Row picture(stride * (rows + 2), Offset(), 0, 0);
    Fill(picture);
    const uint8_t* first = picture.get() + stride + 1;
    uint64_t want = 0;
    for (size_t r = 0; r < rows; ++r) {
      const uint8_t* mid = first + r * stride;
      want += SobelRef(mid - stride, mid, mid + stride, n);
    }
    EXPECT_EQ(kn::SobelArea(first, stride, n, rows), want);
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
    if (n > 8000 && (n & 1)) {  // the largest sums
      std::fill(bytes.begin(), bytes.end(), 255);
      std::fill(rgba.begin(), rgba.end(), 255);
    }
    uint64_t sum = 0, luma = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* q = rgba.get() + 4 * i;
      sum += bytes.get()[i];
      luma += (77 * q[0] + 151 * q[1] + 28 * q[2]) >> 8;
    }
    EXPECT_EQ(kn::SumBytes(bytes.get(), n), sum);
    EXPECT_EQ(kn::SumLumaRgba(rgba.get(), n), luma);
  }
}

uint8_t GainOf(uint8_t v, uint8_t g, uint8_t round) {
  return static_cast<uint8_t>(std::min((v * g + round) >> 7, 255));
}

TEST_F(RowKernels, GainAndMapsMatchPlainLoops) {
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    const uint8_t g = static_cast<uint8_t>(n % 5 == 0 ? 255 : rng_());
    const uint8_t round = static_cast<uint8_t>(n % 5 == 0 ? 255 : rng_());
    uint8_t table[256];
    for (auto& t : table) t = static_cast<uint8_t>(rng_());

    Row grey(n, Offset(), 0, 0), rgba(4 * n, Offset(), 0, 0);
    Fill(grey), Fill(rgba);
    std::vector<uint8_t> grey_in(grey.get(), grey.get() + n), rgba_in(rgba.get(), rgba.get() + 4 * n);

    kn::Gain(grey.get(), n, g, round);
    kn::GainRgba(rgba.get(), n, g, round);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(grey.get()[i], GainOf(grey_in[i], g, round)) << i;
    for (size_t i = 0; i < 4 * n; ++i) {
      ASSERT_EQ(rgba.get()[i], (i & 3) == 3 ? rgba_in[i] : GainOf(rgba_in[i], g, round)) << i;
    }

    const uint16_t wide = static_cast<uint16_t>(256 + rng_() % 2000);
    auto wide_of = [&](uint8_t v) { return static_cast<uint8_t>(std::min((v * unsigned{wide}) >> 7, 255u)); };
    std::copy(grey_in.begin(), grey_in.end(), grey.get());
    std::copy(rgba_in.begin(), rgba_in.end(), rgba.get());
    kn::GainWide(grey.get(), n, wide);
    kn::GainRgbaWide(rgba.get(), n, wide);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(grey.get()[i], wide_of(grey_in[i])) << i << " g " << wide;
    for (size_t i = 0; i < 4 * n; ++i) {
      ASSERT_EQ(rgba.get()[i], (i & 3) == 3 ? rgba_in[i] : wide_of(rgba_in[i])) << i << " g " << wide;
    }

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

TEST_F(RowKernels, LumaSumOverEveryRgbTriple) {
  // Every triple once, summed 16 pixels at a time (one vector's worth), so a
  // wrong luma cannot hide behind another in a long sum.
  const size_t n = 65536;
  std::vector<uint8_t> rgba(4 * n);
  for (int b = 0; b < 256; ++b) {
    for (size_t i = 0; i < n; ++i) {
      rgba[4 * i] = static_cast<uint8_t>(i), rgba[4 * i + 1] = static_cast<uint8_t>(i >> 8);
      rgba[4 * i + 2] = static_cast<uint8_t>(b), rgba[4 * i + 3] = static_cast<uint8_t>(i * 7);
    }
    for (size_t i = 0; i < n; i += 16) {
      const uint8_t* q = rgba.data() + 4 * i;
      uint64_t want = 0;
      for (size_t k = 0; k < 16; ++k) want += (77 * q[4 * k] + 151 * q[4 * k + 1] + 28 * q[4 * k + 2]) >> 8;
      ASSERT_EQ(kn::SumLumaRgba(q, 16), want) << "blue " << b << " pixel " << i;
    }
  }
}

TEST_F(RowKernels, GainsOverEveryByteAndFactor) {
  // Every byte at every gain and rounding (2^24 cases), and every byte at
  // every wide gain; each byte also as R, G and B of RGBA pixels.
  std::vector<uint8_t> grey(256), rgba(4 * 256);
  auto fill = [&] {
    for (int v = 0; v < 256; ++v) {
      grey[v] = static_cast<uint8_t>(v);
      rgba[4 * v] = static_cast<uint8_t>(v), rgba[4 * v + 1] = static_cast<uint8_t>(255 - v);
      rgba[4 * v + 2] = static_cast<uint8_t>(v ^ 0x5A), rgba[4 * v + 3] = static_cast<uint8_t>(v * 3);
    }
  };
  // The bytes a gain should give, as the kernels lay them out.
  std::vector<uint8_t> want_grey(256), want_rgba(4 * 256);
  auto check = [&](auto want, const char* what, unsigned g, unsigned round) {
    for (int v = 0; v < 256; ++v) {
      want_grey[v] = want(v);
      want_rgba[4 * v] = want(v), want_rgba[4 * v + 1] = want(255 - v), want_rgba[4 * v + 2] = want(v ^ 0x5A);
      want_rgba[4 * v + 3] = static_cast<uint8_t>(v * 3);
    }
    ASSERT_EQ(FirstDifference(want_grey, grey.data()), -1) << what << " g " << g << " round " << round;
    ASSERT_EQ(FirstDifference(want_rgba, rgba.data()), -1) << what << " (RGBA) g " << g << " round " << round;
  };
  for (unsigned g = 0; g < 256; ++g) {
    for (unsigned round = 0; round < 256; ++round) {
      fill();
      kn::Gain(grey.data(), 256, static_cast<uint8_t>(g), static_cast<uint8_t>(round));
      kn::GainRgba(rgba.data(), 256, static_cast<uint8_t>(g), static_cast<uint8_t>(round));
      check(
          [&](int v) { return GainOf(static_cast<uint8_t>(v), static_cast<uint8_t>(g), static_cast<uint8_t>(round)); },
          "gain", g, round);
    }
  }
  for (unsigned g = 0; g < 65536; ++g) {
    fill();
    kn::GainWide(grey.data(), 256, static_cast<uint16_t>(g));
    kn::GainRgbaWide(rgba.data(), 256, static_cast<uint16_t>(g));
    check([&](int v) { return static_cast<uint8_t>(std::min((v * g) >> 7, 255u)); }, "wide gain", g, 0);
  }
}

// ---- QR filters ----

TEST_F(RowKernels, CrossFilterRowMatchesPlainLoopAndWritesOnlyItsSpan) {
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    Row up(n, Offset(), 0, 0), mid(n, Offset(), 1, 1), down(n, Offset(), 0, 0), out(n, Offset(), 8, 8);
    Fill(up), Fill(mid), Fill(down), Fill(out);
    const std::vector<uint8_t> before = out.block();
    kn::CrossFilterRow(up.get(), mid.get(), down.get(), out.get(), n);
    const uint8_t* m = mid.get();
    for (size_t x = 0; x < n; ++x) {
      const ptrdiff_t i = static_cast<ptrdiff_t>(x);
      ASSERT_EQ(out.get()[x], (up.get()[x] + down.get()[x] + m[i - 1] + m[i] + m[i + 1]) / 5) << x;
    }
    EXPECT_TRUE(out.SameOutside(before, n));

    // With the row below kept as it is read: the same outputs, and the copy.
    const std::vector<uint8_t> filtered(out.get(), out.get() + n);
    Row keep(n, Offset(), 8, 8);
    Fill(out), Fill(keep);
    const std::vector<uint8_t> out_before = out.block(), keep_before = keep.block();
    kn::CrossFilterRowKeep(up.get(), mid.get(), down.get(), out.get(), keep.get(), n);
    ASSERT_EQ(FirstDifference(filtered, out.get()), -1);
    ASSERT_TRUE(std::equal(down.get(), down.get() + n, keep.get()));
    EXPECT_TRUE(out.SameOutside(out_before, n));
    EXPECT_TRUE(keep.SameOutside(keep_before, n));
  }
}

TEST_F(RowKernels, BinariseRowMatchesPlainLoop) {
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    const int mean = static_cast<int>(rng_() % 262) - 3;  // a little outside 0..255 too
    Row row(n, Offset(), 0, 0);
    Fill(row);
    const std::vector<uint8_t> in(row.get(), row.get() + n);
    kn::BinariseRow(row.get(), n, mean);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(row.get()[i], in[i] < mean ? 0 : 255) << i << " mean " << mean;
  }
}

// ---- code reader rows ----

TEST_F(RowKernels, ReaderByteRowsMatchPlainLoops) {
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    Row rgba(4 * n, Offset(), 0, 0), a(2 * n, Offset(), 0, 0), b(2 * n, Offset(), 0, 0), out(n, Offset(), 8, 8);
    Fill(rgba), Fill(a), Fill(b), Fill(out);
    const std::vector<uint8_t> before = out.block();
    kn::RgbaToGreyRow(rgba.get(), out.get(), n);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* q = rgba.get() + 4 * i;
      ASSERT_EQ(out.get()[i], (77 * q[0] + 150 * q[1] + 29 * q[2] + 128) >> 8) << i;
    }
    EXPECT_TRUE(out.SameOutside(before, n));
    kn::HalveRow(a.get(), b.get(), out.get(), n);
    for (size_t i = 0; i < n; ++i)
      ASSERT_EQ(out.get()[i], (a.get()[2 * i] + a.get()[2 * i + 1] + b.get()[2 * i] + b.get()[2 * i + 1] + 2) >> 2)
          << i;
    kn::InvertRow(a.get(), out.get(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(out.get()[i], 255 - a.get()[i]) << i;
    EXPECT_TRUE(out.SameOutside(before, n));
  }
}

// The census: n cells of the tensor row, with accumulators already holding
// values (the kernel adds), and the runs row against levels per 16 pixels.
TEST_F(RowKernels, CensusRowsMatchPlainLoops) {
  const size_t cell = kn::kCensusCell;
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    const size_t cells = n / cell;
    Row row(cells * cell, Offset(), 0, 1), next(cells * cell, Offset(), 0, 1);
    Fill(row), Fill(next);
    std::vector<uint32_t> xx(cells + 1, 7), yy(cells + 1, 7), sum(cells + 1, 7);
    std::vector<int32_t> xy(cells + 1, -7);
    kn::CensusTensorRow(row.get(), next.get(), xx.data(), yy.data(), xy.data(), sum.data(), cells);
    for (size_t c = 0; c < cells; ++c) {
      uint32_t exx = 7, eyy = 7, es = 7;
      int32_t exy = -7;
      for (size_t k = c * cell; k < (c + 1) * cell; ++k) {
        const uint8_t* r = row.get();
        const uint8_t* d = next.get();
        const int gx = r[k + 1] - r[k] + d[k + 1] - d[k], gy = d[k] - r[k] + d[k + 1] - r[k + 1];
        exx += static_cast<uint32_t>(gx * gx), eyy += static_cast<uint32_t>(gy * gy), exy += gx * gy;
        es += row.get()[k];
      }
      ASSERT_EQ(xx[c], exx) << c;
      ASSERT_EQ(yy[c], eyy) << c;
      ASSERT_EQ(xy[c], exy) << c;
      ASSERT_EQ(sum[c], es) << c;
    }
    EXPECT_EQ(xx[cells], 7u);  // nothing past the n cells
    EXPECT_EQ(xy[cells], -7);

    Row p(n, Offset(), 0, 0), level((n + 15) / 16, Offset(), 0, 0);
    Fill(p), Fill(level);
    if (rng_() % 2 == 0 && n > 40) std::fill(p.get() + 3, p.get() + n - 3, level.get()[0]);  // long runs
    std::vector<uint16_t> runs(n + 1, 0xBEEF), expect;
    bool dark = false;
    const size_t count = kn::RunsRow(p.get(), level.get(), runs.data(), n, &dark);
    size_t start = 0;
    for (size_t x = 1; x <= n; ++x) {
      if (x == n || (p.get()[x] < level.get()[x / 16]) != (p.get()[x - 1] < level.get()[(x - 1) / 16])) {
        expect.push_back(static_cast<uint16_t>(x - start));
        start = x;
      }
    }
    ASSERT_EQ(count, expect.size());
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), runs.begin()));
    EXPECT_EQ(runs[count], 0xBEEF);
    if (n > 0) {
      EXPECT_EQ(dark, p.get()[0] < level.get()[0]);
    }
  }
}

TEST_F(RowKernels, SharpenRowMatchesPlainLoopAndWritesOnlyItsSpan) {
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    Row up(n, Offset(), 1, 1), mid(n, Offset(), 1, 1), down(n, Offset(), 1, 1), out(n, Offset(), 8, 8);
    Fill(up), Fill(mid), Fill(down), Fill(out);
    const std::vector<uint8_t> before = out.block();
    kn::SharpenRow(up.get(), mid.get(), down.get(), out.get(), n);
    for (size_t x = 0; x < n; ++x) {
      const ptrdiff_t i = static_cast<ptrdiff_t>(x);
      int sum = 0;
      for (const uint8_t* r : {up.get(), mid.get(), down.get()}) sum += r[i - 1] + r[i] + r[i + 1];
      const int v = 2 * mid.get()[x] - (sum * 7282 + 32768) / 65536;
      ASSERT_EQ(out.get()[x], std::clamp(v, 0, 255)) << x;
    }
    EXPECT_TRUE(out.SameOutside(before, n));
  }
}

TEST_F(RowKernels, WindowSumsAndThresholdMatchPlainLoops) {
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    Row add(n, Offset(), 0, 0), sub(n, Offset(), 0, 0), p(n, Offset(), 0, 0), out(n, Offset(), 8, 8);
    Fill(add), Fill(sub), Fill(p), Fill(out);
    std::vector<uint32_t> sum(n), sq(n);
    for (size_t i = 0; i < n; ++i) {
      sum[i] = 1000 + static_cast<uint32_t>(rng_() % 100000);
      sq[i] = 70000 + static_cast<uint32_t>(rng_() % 10000000);
    }
    std::vector<uint32_t> s0 = sum, q0 = sq;
    kn::SlideColumnsRow(add.get(), sub.get(), sum.data(), sq.data(), n);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t a = add.get()[i], b = sub.get()[i];
      ASSERT_EQ(sum[i], s0[i] + a - b) << i;
      ASSERT_EQ(sq[i], q0[i] + a * a - b * b) << i;
    }
    const size_t w = 1 + rng_() % 9;
    std::vector<uint64_t> pre(n + w);
    for (size_t i = 1; i < pre.size(); ++i) pre[i] = pre[i - 1] + rng_() % 70000;
    std::vector<uint32_t> win(n);
    kn::WindowFromPrefixRow(pre.data(), win.data(), n, w);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(win[i], pre[i + w] - pre[i]) << i;
    // Threshold: exact, at the mean and one either side of it included.
    const std::vector<uint8_t> before = out.block();
    const uint32_t count = 81, offset = 1 + static_cast<uint32_t>(rng_() % 6);
    for (size_t i = 0; i < n; ++i) {
      const int64_t at = (int64_t{p.get()[i]} + offset) * count + static_cast<int64_t>(rng_() % 3) - 1;
      sum[i] = static_cast<uint32_t>(std::max<int64_t>(at, 0) + (rng_() % 4 == 0 ? rng_() % 2000 : 0));
    }
    kn::ThresholdRow(p.get(), sum.data(), out.get(), n, count, offset);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(out.get()[i], (p.get()[i] + offset) * count < sum[i] ? 0 : 255) << i;
    EXPECT_TRUE(out.SameOutside(before, n));
  }
}

// ---- NV21 rows ----

uint8_t Y10(const uint8_t* p) { return static_cast<uint8_t>((306 * p[0] + 601 * p[1] + 117 * p[2]) >> 10); }
uint8_t U10(const uint8_t* p) {
  return static_cast<uint8_t>(std::min((512 * p[2] - 339 * p[1] - 173 * p[0] + 131072) >> 10, 255));
}
uint8_t V10(const uint8_t* p) {
  return static_cast<uint8_t>(std::min((512 * p[0] - 429 * p[1] - 83 * p[2] + 131072) >> 10, 255));
}
uint8_t Clip10(int t) { return static_cast<uint8_t>(t < 0 ? 0 : std::min(t >> 10, 255)); }

// Luma of n pixels, and the chroma pairs of n blocks: V from the lower row's
// odd pixel, U from the upper row's even pixel; by the row kernels and by the
// one for both rows at once.
void ExpectRgbaToNv21Rows(const uint8_t* top, const uint8_t* bottom, size_t n, Row& y, Row& vu) {
  std::vector<uint8_t> want_top(n), want_bottom(n), want_vu(n / 2 * 2);
  for (size_t i = 0; i < n; ++i) want_top[i] = Y10(top + 4 * i), want_bottom[i] = Y10(bottom + 4 * i);
  for (size_t i = 0; i < n / 2; ++i) want_vu[2 * i] = V10(bottom + 8 * i + 4), want_vu[2 * i + 1] = U10(top + 8 * i);

  const std::vector<uint8_t> y_before = y.block(), vu_before = vu.block();
  kn::RgbaToYRow(top, y.get(), n);
  kn::RgbaToVuRow(top, bottom, vu.get(), n / 2);
  ASSERT_EQ(FirstDifference(want_top, y.get()), -1);
  ASSERT_EQ(FirstDifference(want_vu, vu.get()), -1);
  EXPECT_TRUE(y.SameOutside(y_before, n));
  EXPECT_TRUE(vu.SameOutside(vu_before, n / 2 * 2));

  // Both rows and the chroma in one call: the same bytes, and nothing beside.
  std::vector<uint8_t> y_top(n + 2, 7), y_bottom(n + 2, 7), pairs(n + 2, 7);
  kn::RgbaToNv21Rows(top, bottom, y_top.data() + 1, y_bottom.data() + 1, pairs.data() + 1, n);
  ASSERT_EQ(FirstDifference(want_top, y_top.data() + 1), -1);
  ASSERT_EQ(FirstDifference(want_bottom, y_bottom.data() + 1), -1);
  ASSERT_EQ(FirstDifference(want_vu, pairs.data() + 1), -1);
  for (const auto* row : {&y_top, &y_bottom}) EXPECT_TRUE(row->front() == 7 && row->back() == 7);
  EXPECT_TRUE(pairs.front() == 7 &&
              std::all_of(pairs.begin() + 1 + n / 2 * 2, pairs.end(), [](uint8_t b) { return b == 7; }));
}

TEST_F(RowKernels, RgbaToNv21RowsMatchTheFormulas) {
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    Row top(4 * n, Offset(), 0, 0), bottom(4 * n, Offset(), 0, 0), y(n, Offset(), 8, 8), vu(n, Offset(), 8, 8);
    Fill(top), Fill(bottom);
    ExpectRgbaToNv21Rows(top.get(), bottom.get(), n, y, vu);
  }
}

TEST_F(RowKernels, RgbaToNv21RowsOverEveryRgbTriple) {
  // 65536 pixels with R = i & 255 and G = i >> 8, for every blue; the chroma
  // row is taken both ways round, so that U and V each see every R.
  const size_t n = 65536;
  Row rgba(4 * n, 4, 0, 0), y(n, 0, 8, 8), vu(n, 0, 8, 8);
  uint8_t* p = rgba.get();
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    for (size_t i = 0; i < n; ++i) {
      p[4 * i] = static_cast<uint8_t>(i), p[4 * i + 1] = static_cast<uint8_t>(i >> 8);
      p[4 * i + 2] = static_cast<uint8_t>(b), p[4 * i + 3] = 255;
    }
    ExpectRgbaToNv21Rows(p, p, n, y, vu);
    ExpectRgbaToNv21Rows(p + 4, p - 4, n - 2, y, vu);
  }
}

// RGBA of n pixels from their lumas and chroma pairs (V first for NV21).
std::vector<uint8_t> RgbaRef(const uint8_t* y, const uint8_t* chroma, size_t n, bool v_first) {
  std::vector<uint8_t> out(4 * n);
  for (size_t x = 0; x < n; ++x) {
    const uint8_t* pair = chroma + (x & ~size_t{1});
    const int u = pair[v_first ? 1 : 0] - 128;
    const int v = pair[v_first ? 0 : 1] - 128;
    const int l = 1024 * y[x];
    out[4 * x] = Clip10(l + 1436 * v);
    out[4 * x + 1] = Clip10(l - 731 * v - 352 * u);
    out[4 * x + 2] = Clip10(l + 1815 * u);
    out[4 * x + 3] = 255;
  }
  return out;
}

void ExpectSemiPlanarToRgbaRows(const uint8_t* y, const uint8_t* chroma, size_t n, Row& rgba) {
  for (bool v_first : {true, false}) {
    SCOPED_TRACE(v_first ? "NV21" : "NV12");
    const std::vector<uint8_t> before = rgba.block();
    (v_first ? kn::Nv21ToRgbaRow : kn::Nv12ToRgbaRow)(y, chroma, rgba.get(), n);
    ASSERT_EQ(std::vector<uint8_t>(rgba.get(), rgba.get() + 4 * n), RgbaRef(y, chroma, n, v_first));
    EXPECT_TRUE(rgba.SameOutside(before, 4 * n));
  }
}

TEST_F(RowKernels, SemiPlanarToRgbaRowsMatchTheFormulas) {
  for (size_t n : Lengths()) {
    SCOPED_TRACE(n);
    Row y(n, Offset(), 0, 0), chroma(n + (n & 1), Offset(), 0, 0), rgba(4 * n, Offset(), 8, 8);
    Fill(y), Fill(chroma);
    ExpectSemiPlanarToRgbaRows(y.get(), chroma.get(), n, rgba);
  }
}

TEST_F(RowKernels, SemiPlanarToRgbaRowsOverEveryChromaPair) {
  // For each first byte j, pair i holds (j, i); lumas random with 0 and 255
  // among them.
  const size_t n = 512;
  Row y(n, 0, 0, 0), chroma(n, 0, 0, 0), rgba(4 * n, 0, 8, 8);
  for (int j = 0; j < 256; ++j) {
    SCOPED_TRACE(j);
    Fill(y);
    y.get()[0] = 0, y.get()[1] = 255;
    for (size_t i = 0; i < n / 2; ++i) {
      chroma.get()[2 * i] = static_cast<uint8_t>(j);
      chroma.get()[2 * i + 1] = static_cast<uint8_t>(i);
    }
    ExpectSemiPlanarToRgbaRows(y.get(), chroma.get(), n, rgba);
  }
}

}  // namespace
