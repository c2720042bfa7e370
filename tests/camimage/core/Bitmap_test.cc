/*
 * Exercises Bitmap through construction, Scale, ScaleToNoMoreThan, Clip and Clone, both for
 * bitmaps that own their pixels and for ones wrapped around caller memory. The usual path is to
 * fill a source with known bytes, take a snapshot, run one operation and compare the result with
 * the snapshot, with a direct libyuv call or with a computed source position. Status 0 means
 * success, 1 a refused request that changes nothing, and 2 that there is no storage to work on or
 * none could be made. A Scale that returns 2 also drops the pixels but keeps the old fields, a
 * state that several tests set up on purpose.
 */
#include "Bitmap.h"

#include <gtest/gtest.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace TavoCamImgSDK {
namespace {

// Values that are neither grey nor RGBA. The tests expect 0 bytes per pixel for them, hence a size
// of 0 and no storage in an owning bitmap.
constexpr auto kUnknownFmt = static_cast<eTavoCamImgClrFmt>(0);
constexpr auto kOtherFmt = static_cast<eTavoCamImgClrFmt>(3);

// Bytes that differ from pixel to pixel and from channel to channel.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat quickly: its lowest 8
    // bits have a period of only 256 steps.
    b = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

// Copies the pixels, so the result stays valid after Scale frees them. The address decides, not
// the size: a bitmap that lost its storage can still report a size above 0.
std::vector<uint8_t> Bytes(const Bitmap& b) {
  const uint8_t* p = b.GetDataAddrReadOnly();
  return p ? std::vector<uint8_t>(p, p + b.GetSize()) : std::vector<uint8_t>();
}

// Owning bitmap filled with Pattern().
std::unique_ptr<Bitmap> Filled(int w, int h, eTavoCamImgClrFmt fmt, uint32_t seed = 1) {
  auto b = std::make_unique<Bitmap>(w, h, fmt);
  auto px = Pattern(static_cast<size_t>(b->GetSize()), seed);
  // An empty bitmap may have a null address, which memcpy must not be given even for 0 bytes.
  if (!px.empty()) std::memcpy(b->GetDataAddr(), px.data(), px.size());
  return b;
}

// What libyuv's point sampling gives for the same source.
std::vector<uint8_t> ReferenceScale(const std::vector<uint8_t>& src, int w, int h, eTavoCamImgClrFmt fmt, int nw,
                                    int nh) {
  const int bpp = fmt == ClrFmt_RGBA ? 4 : 1;
  std::vector<uint8_t> dst(static_cast<size_t>(nw) * nh * bpp);
  // Strides are in bytes, so a row is w * 4 for RGBA and w for grey. Using the ARGB function on
  // RGBA data is fine here: without a filter each 4-byte pixel moves as a unit, whatever its
  // channel order.
  if (fmt == ClrFmt_RGBA) {
    libyuv::ARGBScale(src.data(), w * 4, w, h, dst.data(), nw * 4, nw, nh, libyuv::kFilterNone);
  } else {
    libyuv::ScalePlane(src.data(), w, w, h, dst.data(), nw, nw, nh, libyuv::kFilterNone);
  }
  return dst;
}

// --- construction -----------------------------------------------------------

struct SizeCase {
  int w, h;
  eTavoCamImgClrFmt fmt;
  int bpp;
  // Expected GetSize(); 0 also when the true product does not fit in an int.
  int size;
  // Whether an owning bitmap gets a non-null address. The wrapping test does not use it, because
  // there a size of 0 still keeps the caller's address.
  bool storage;
};
// gtest would otherwise print the padding bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.w << "x" << c.h << " format " << c.fmt; }

class BitmapSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BitmapSizeTest, OwningReportsFieldsAndStorage) {
  const SizeCase& c = GetParam();
  Bitmap b(c.w, c.h, c.fmt);
  EXPECT_EQ(b.GetWidth(), c.w);
  EXPECT_EQ(b.GetHeight(), c.h);
  EXPECT_EQ(b.GetFormat(), c.fmt);
  EXPECT_EQ(b.GetBytesPerPixel(), c.bpp);
  EXPECT_EQ(b.GetSize(), c.size);
  EXPECT_EQ(b.GetDataAddr() != nullptr, c.storage);
  EXPECT_EQ(b.GetDataAddrReadOnly(), b.GetDataAddr());
  if (c.storage) {
    // The whole size is writable (ASan checks the bounds).
    std::memset(b.GetDataAddr(), 0xA5, static_cast<size_t>(c.size));
  }
}

TEST_P(BitmapSizeTest, WrappingReportsFieldsWithoutCopying) {
  const SizeCase& c = GetParam();
  // Far smaller than most cases describe, which is enough because only addresses are compared and
  // no pixel is read or written through b.
  uint8_t memory[16] = {};
  Bitmap b(c.w, c.h, c.fmt, memory);
  EXPECT_EQ(b.GetBytesPerPixel(), c.bpp);
  EXPECT_EQ(b.GetSize(), c.size);
  // Any describable size points at the caller's memory, even a size of 0; a
  // size beyond int is no storage at all.
  const bool overflow = static_cast<int64_t>(c.w) * c.h * c.bpp > INT32_MAX;
  EXPECT_EQ(b.GetDataAddr(), overflow ? nullptr : memory);
}

// 46341 is the smallest side whose square passes INT32_MAX: 46341 * 46341 is 2147488281 against
// 2147483647. It tests the edge at 1 byte per pixel, where the RGBA case lies far beyond it.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BitmapSizeTest,
    ::testing::Values(SizeCase{640, 480, ClrFmt_RGBA, 4, 1228800, true},
                      SizeCase{640, 480, ClrFmt_Gray, 1, 307200, true}, SizeCase{1, 1, ClrFmt_RGBA, 4, 4, true},
                      SizeCase{640, 480, kUnknownFmt, 0, 0, false}, SizeCase{640, 480, kOtherFmt, 0, 0, false},
                      SizeCase{0, 480, ClrFmt_Gray, 1, 0, false}, SizeCase{640, 0, ClrFmt_RGBA, 4, 0, false},
                      // 6.4e9 bytes would wrap in 32 bits: no storage, no wrapped size.
                      SizeCase{40000, 40000, ClrFmt_RGBA, 4, 0, false},
                      SizeCase{46341, 46341, ClrFmt_Gray, 1, 0, false}));

// No destructor runs for an object whose constructor throws, so anything the constructor still
// held at that point would show up under a leak checker.
TEST(BitmapTest, NegativeDimensionThrowsBadAllocWithoutLeaking) {
  EXPECT_THROW(Bitmap(-1, 10, ClrFmt_Gray), std::bad_alloc);
  EXPECT_THROW(Bitmap(10, -1, ClrFmt_RGBA), std::bad_alloc);
}

TEST(BitmapTest, WrappingBitmapWithNegativeDimensionHasNoStorage) {
  uint8_t memory[16] = {};
  // One negative side gives the product -6, two give +6. The second pair fails the test if only
  // the sign of the product is looked at.
  for (auto [w, h] : {std::pair{-2, 3}, std::pair{-2, -3}}) {
    Bitmap b(w, h, ClrFmt_Gray, memory);
    EXPECT_EQ(b.GetDataAddr(), nullptr);
    EXPECT_EQ(b.Scale(2, 2), 2);
  }
}

TEST(BitmapTest, DestroyingWrappingBitmapLeavesCallerMemory) {
  // Stack memory: freeing it would abort (and ASan names it).
  uint8_t memory[12];
  std::memset(memory, 7, sizeof memory);
  delete new Bitmap(3, 4, ClrFmt_Gray, memory);
  for (uint8_t v : memory) EXPECT_EQ(v, 7);
}

// --- Scale ------------------------------------------------------------------

struct ScaleCase {
  int w, h;
  eTavoCamImgClrFmt fmt;
  int nw, nh;
};

class BitmapScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(BitmapScaleTest, MatchesPointSamplingIntoNewStorage) {
  const ScaleCase& c = GetParam();
  auto b = Filled(c.w, c.h, c.fmt);
  // Pixels and address are both taken before Scale replaces the storage. Afterwards old_addr is
  // only compared, never read through.
  const auto src = Bytes(*b);
  const uint8_t* old_addr = b->GetDataAddr();

  ASSERT_EQ(b->Scale(c.nw, c.nh), 0);
  EXPECT_EQ(b->GetWidth(), c.nw);
  EXPECT_EQ(b->GetHeight(), c.nh);
  EXPECT_EQ(b->GetFormat(), c.fmt);
  EXPECT_EQ(b->GetSize(), c.nw * c.nh * b->GetBytesPerPixel());
  // The new buffer is made before the old one goes, so the address moves.
  EXPECT_NE(b->GetDataAddr(), old_addr);
  EXPECT_EQ(Bytes(*b), ReferenceScale(src, c.w, c.h, c.fmt, c.nw, c.nh));
  // At equal sizes the step is exactly one source pixel, so sampling has to reproduce the source
  // byte for byte.
  if (c.nw == c.w && c.nh == c.h) {
    EXPECT_EQ(Bytes(*b), src);
  }
}

// 64 x 48 to 17 x 13 has no whole-number step on either axis, and 300 x 2 to 1 x 200 shrinks one
// axis while it stretches the other, so mixed-up axes would show.
INSTANTIATE_TEST_SUITE_P(Cases, BitmapScaleTest,
                         ::testing::Values(ScaleCase{64, 48, ClrFmt_Gray, 64, 48},  // same size
                                           ScaleCase{64, 48, ClrFmt_RGBA, 64, 48},  // same size
                                           ScaleCase{64, 48, ClrFmt_Gray, 16, 12},  // down
                                           ScaleCase{64, 48, ClrFmt_RGBA, 17, 13},  // down, odd
                                           ScaleCase{7, 5, ClrFmt_Gray, 50, 33},  // up
                                           ScaleCase{7, 5, ClrFmt_RGBA, 50, 33},  // up
                                           ScaleCase{300, 2, ClrFmt_RGBA, 1, 200},  // aspect change
                                           ScaleCase{1, 1, ClrFmt_Gray, 9, 9}));

TEST(BitmapTest, ScaleSamplesWholeSourcePixels) {
  // Each pixel's four bytes are unique to it: a down-scaled pixel must be one
  // of the source pixels of its own 4x4 block, bytes in their order.
  const int w = 16, h = 16;
  auto b = std::make_unique<Bitmap>(w, h, ClrFmt_RGBA);
  uint8_t* p = b->GetDataAddr();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p + (y * w + x) * 4;
      // The offsets keep the four channels in separate ranges (0-15 twice, 100-115, 200-215), all
      // within a byte. A coordinate can therefore be read back from the scaled pixel.
      px[0] = static_cast<uint8_t>(x);
      px[1] = static_cast<uint8_t>(y);
      px[2] = static_cast<uint8_t>(x + 100);
      px[3] = static_cast<uint8_t>(y + 200);
    }
  ASSERT_EQ(b->Scale(4, 4), 0);
  // The address has to be fetched again, since p points into the storage that Scale gave up.
  const uint8_t* q = b->GetDataAddrReadOnly();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t* px = q + (y * 4 + x) * 4;
      // Target column x covers source columns 4x to 4x + 3, so dividing by 4 gives x back: for x =
      // 2 the byte may be 8 to 11.
      EXPECT_EQ(px[0] / 4, x);
      EXPECT_EQ(px[1] / 4, y);
      EXPECT_EQ(px[2], px[0] + 100);
      EXPECT_EQ(px[3], px[1] + 200);
    }
}

// --- Scale at libyuv's limit of 32,768 pixels a side ---------------------

// Point sampling: target pixel i takes source pixel (step / 2 + i * step) >> 16,
// step = (source << 16) / target, in 64 bits (libyuv keeps it in 32).
int Sampled(int i, int source, int target) {
  // For 64 pixels to 16 the step is 262144, so i = 0 takes source pixel 2 and i = 1 takes pixel 6.
  // A source of 32768 already gives 2147483648 when shifted, one more than a signed 32-bit value
  // holds.
  const int64_t step = (int64_t{source} << 16) / target;
  return static_cast<int>((step / 2 + i * step) >> 16);
}

struct LimitCase {
  int w, h;
  eTavoCamImgClrFmt fmt;
  int nw, nh;
  // Expected result of Scale, 0 or 1. It also selects which half of the test runs.
  int status;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of LimitCase.
void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.w << "x" << c.h << (c.fmt == ClrFmt_RGBA ? " RGBA" : " grey") << " to " << c.nw << "x" << c.nh;
}

class BitmapScaleLimitTest : public ::testing::TestWithParam<LimitCase> {};

// Up to the limit every target pixel is its source pixel; past it Scale
// refuses and the bitmap is left as it was, never over unwritten memory.
TEST_P(BitmapScaleLimitTest, SamplesUpToTheLimitAndRefusesPastIt) {
  const LimitCase& c = GetParam();
  auto b = Filled(c.w, c.h, c.fmt);
  const auto src = Bytes(*b);
  const uint8_t* old_addr = b->GetDataAddr();
  ASSERT_EQ(b->Scale(c.nw, c.nh), c.status);
  if (c.status != 0) {
    // An unchanged address shows that the refusal came before the storage was replaced, not that
    // equal pixels were copied back.
    EXPECT_EQ(b->GetDataAddr(), old_addr);
    EXPECT_EQ(b->GetWidth(), c.w);
    EXPECT_EQ(b->GetHeight(), c.h);
    EXPECT_TRUE(Bytes(*b) == src);
    return;
  }
  // These are assertions, not expectations, because the loops below index q by c.nw and c.nh and
  // would read out of bounds if the bitmap had other dimensions.
  ASSERT_EQ(b->GetWidth(), c.nw);
  ASSERT_EQ(b->GetHeight(), c.nh);
  const int bpp = b->GetBytesPerPixel();
  const uint8_t* q = b->GetDataAddrReadOnly();
  // Mismatches are counted and reported once; a check per pixel could print up to 120000 failures
  // for the 40000 x 3 target.
  int wrong = 0;
  for (int y = 0; y < c.nh; ++y)
    for (int x = 0; x < c.nw; ++x) {
      const size_t from = (static_cast<size_t>(Sampled(y, c.h, c.nh)) * c.w + Sampled(x, c.w, c.nw)) * bpp;
      wrong += std::memcmp(q + (static_cast<size_t>(y) * c.nw + x) * bpp, &src[from], bpp) != 0;
    }
  EXPECT_EQ(wrong, 0);
}

// Each format is tried on each axis just at the limit (32768, status 0) and just past it (32769,
// status 1). Only source sides are limited, as the last two cases show.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapScaleLimitTest,
    ::testing::Values(LimitCase{32768, 3, ClrFmt_RGBA, 640, 2, 0}, LimitCase{3, 32768, ClrFmt_RGBA, 2, 640, 0},
                      LimitCase{32768, 2, ClrFmt_Gray, 640, 1, 0}, LimitCase{2, 32768, ClrFmt_Gray, 3, 640, 0},
                      LimitCase{32769, 3, ClrFmt_RGBA, 640, 2, 1}, LimitCase{3, 32769, ClrFmt_RGBA, 2, 640, 1},
                      LimitCase{32769, 2, ClrFmt_Gray, 640, 1, 1}, LimitCase{2, 32769, ClrFmt_Gray, 3, 640, 1},
                      LimitCase{40000, 64, ClrFmt_RGBA, 640, 1, 1},  // a panorama
                      LimitCase{40000, 64, ClrFmt_Gray, 640, 1, 1},
                      // Targets may pass the limit.
                      LimitCase{1000, 2, ClrFmt_RGBA, 40000, 3, 0}, LimitCase{2, 1000, ClrFmt_Gray, 3, 40000, 0}));

// The fitted size is 640 x 1, as 64 * 640 / 40000 is 1.024. The refusal of the 40000-pixel source
// then comes back to the caller as the same status 1.
TEST(BitmapTest, ScaleToNoMoreThanRefusesAPanoramaAndKeepsIt) {
  auto b = Filled(40000, 64, ClrFmt_Gray);
  const auto src = Bytes(*b);
  EXPECT_EQ(b->ScaleToNoMoreThan(640), 1);
  EXPECT_EQ(b->GetWidth(), 40000);
  EXPECT_TRUE(Bytes(*b) == src);
}

struct FailCase {
  int w, h;
  eTavoCamImgClrFmt fmt;
  int nw, nh;
};

class BitmapScaleFailTest : public ::testing::TestWithParam<FailCase> {};

// The fields go on describing a picture that no longer exists, so callers must look at the status
// or the address, not at GetSize(), before they touch pixels.
TEST_P(BitmapScaleFailTest, LeavesBitmapWithoutStorageAndOldFields) {
  const FailCase& c = GetParam();
  Bitmap b(c.w, c.h, c.fmt);
  // Depends on the case: 200 for 20 x 10 grey, 800 for RGBA, 0 for the formats with no bytes per
  // pixel.
  const int old_size = b.GetSize();
  EXPECT_EQ(b.Scale(c.nw, c.nh), 2);
  EXPECT_EQ(b.GetDataAddr(), nullptr);
  EXPECT_EQ(b.GetDataAddrReadOnly(), nullptr);
  EXPECT_EQ(b.GetWidth(), c.w);
  EXPECT_EQ(b.GetHeight(), c.h);
  EXPECT_EQ(b.GetFormat(), c.fmt);
  EXPECT_EQ(b.GetSize(), old_size);
  // Once without storage it stays so.
  EXPECT_EQ(b.Scale(8, 8), 2);
  EXPECT_EQ(b.GetDataAddr(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, BitmapScaleFailTest,
                         ::testing::Values(FailCase{20, 10, ClrFmt_Gray, 0, 100},  // zero width
                                           FailCase{20, 10, ClrFmt_RGBA, 100, 0},  // zero height
                                           FailCase{20, 10, kUnknownFmt, 10, 10},  // 0 bytes per pixel
                                           FailCase{20, 10, kOtherFmt, 20, 10},
                                           FailCase{0, 10, ClrFmt_Gray, 10, 10},  // no source pixels
                                           FailCase{2, 2, ClrFmt_RGBA, 40000, 40000}));  // beyond int

// The wrapper starts out with a non-null address although its size is 0. The failed Scale drops
// that address and must leave the caller's array alone.
TEST(BitmapTest, ScaleOfUnknownFormatWrappingBitmapReturns2) {
  uint8_t memory[4] = {1, 2, 3, 4};
  Bitmap b(2, 2, kUnknownFmt, memory);
  EXPECT_EQ(b.Scale(2, 2), 2);
  EXPECT_EQ(b.GetDataAddr(), nullptr);
  EXPECT_EQ(memory[0], 1);
}

// A target of 0 costs the bitmap its storage and returns 2, whereas a negative one throws while
// the old pixels and fields are still in place.
TEST(BitmapTest, ScaleToNegativeSizeThrowsAndKeepsBitmap) {
  auto b = Filled(8, 8, ClrFmt_Gray);
  const auto before = Bytes(*b);
  EXPECT_THROW(b->Scale(-4, 4), std::bad_alloc);
  EXPECT_EQ(b->GetWidth(), 8);
  EXPECT_EQ(Bytes(*b), before);
}

TEST(BitmapTest, ScaleOfWrappingBitmapCopiesAndDetaches) {
  auto memory = Pattern(6 * 4 * 4);
  const auto original = memory;
  Bitmap b(6, 4, ClrFmt_RGBA, memory.data());
  ASSERT_EQ(b.Scale(3, 2), 0);
  EXPECT_EQ(memory, original);
  EXPECT_NE(b.GetDataAddr(), memory.data());
  const auto scaled = Bytes(b);
  EXPECT_EQ(scaled, ReferenceScale(original, 6, 4, ClrFmt_RGBA, 3, 2));
  // Clearing the caller's memory would show in b if it still pointed there.
  std::fill(memory.begin(), memory.end(), 0);
  EXPECT_EQ(Bytes(b), scaled);
}

// --- ScaleToNoMoreThan ------------------------------------------------------

struct FitCase {
  int w, h, n;
  int status;
  int nw, nh;  // dimensions afterwards (the old ones on status 2)
};

class BitmapFitTest : public ::testing::TestWithParam<FitCase> {};

// The shorter side follows by the same ratio and is cut to a whole number: 641 x 3 with n = 640
// gives 3 * 640 / 641 = 2.995, so 2.
TEST_P(BitmapFitTest, LongerSideBecomesN) {
  const FitCase& c = GetParam();
  Bitmap b(c.w, c.h, ClrFmt_Gray);
  EXPECT_EQ(b.ScaleToNoMoreThan(c.n), c.status);
  EXPECT_EQ(b.GetWidth(), c.nw);
  EXPECT_EQ(b.GetHeight(), c.nh);
  EXPECT_EQ(b.GetDataAddr() != nullptr, c.status == 0);
}

// In 3 x 7 with n = 2 the width becomes 3 * 2 / 7 = 0.857, cut to 0. That makes the inner Scale
// fail, so the bitmap loses its pixels while the fields stay 3 x 7.
INSTANTIATE_TEST_SUITE_P(Cases, BitmapFitTest,
                         ::testing::Values(FitCase{1280, 720, 640, 0, 640, 360}, FitCase{720, 1280, 640, 0, 360, 640},
                                           FitCase{500, 500, 640, 0, 640, 640},  // smaller grows
                                           FitCase{100, 50, 640, 0, 640, 320},
                                           FitCase{641, 3, 640, 0, 640, 2},  // truncates
                                           FitCase{3, 7, 2, 2, 3, 7},  // asks Scale(0, 2)
                                           FitCase{0, 5, 640, 2, 0, 5},  // asks Scale(0, 640)
                                           FitCase{5, 0, 640, 2, 5, 0},  // asks Scale(640, 0)
                                           FitCase{0, 0, 640, 2, 0, 0}));  // no division by zero

TEST(BitmapTest, ScaleToNoMoreThanKeepsFormatAndSamples) {
  auto b = Filled(40, 20, ClrFmt_RGBA);
  const auto src = Bytes(*b);
  ASSERT_EQ(b->ScaleToNoMoreThan(10), 0);
  EXPECT_EQ(b->GetFormat(), ClrFmt_RGBA);
  EXPECT_EQ(Bytes(*b), ReferenceScale(src, 40, 20, ClrFmt_RGBA, 10, 5));
}

// --- Clip -------------------------------------------------------------------

TEST(BitmapTest, ClipCopiesRowsOfTheRectangle) {
  auto b = Filled(10, 10, ClrFmt_Gray);
  const uint8_t* s = b->GetDataAddrReadOnly();
  Bitmap* out = nullptr;
  // The rectangle is left, top, right, bottom, with right and bottom excluded, so this one is 3 x
  // 2.
  ASSERT_EQ(b->Clip(TavoCamImgRect{2, 1, 5, 3}, &out), 0);
  // Clip hands the new bitmap over to the caller, who has to delete it.
  std::unique_ptr<Bitmap> clip(out);
  EXPECT_EQ(clip->GetWidth(), 3);
  EXPECT_EQ(clip->GetHeight(), 2);
  EXPECT_EQ(clip->GetFormat(), ClrFmt_Gray);
  // Rows are 10 bytes long, so row 1 from column 2 starts at byte 12 and row 2 at byte 22.
  EXPECT_EQ(Bytes(*clip), (std::vector<uint8_t>{s[12], s[13], s[14], s[22], s[23], s[24]}));
  EXPECT_NE(clip->GetDataAddr(), b->GetDataAddr());
}

TEST(BitmapTest, ClipRgbaMovesWholePixels) {
  const int w = 9, h = 7;
  auto b = Filled(w, h, ClrFmt_RGBA);
  const auto src = Bytes(*b);
  const TavoCamImgRect r{3, 2, 9, 7};  // reaches the right and bottom edges
  Bitmap* out = nullptr;
  ASSERT_EQ(b->Clip(r, &out), 0);
  std::unique_ptr<Bitmap> clip(out);
  std::vector<uint8_t> want;
  // Builds the expected bytes row by row. The first row starts at (2 * 9 + 3) * 4 = 84 and gives 6
  // pixels, or 24 bytes.
  for (int y = r.top; y < r.bottom; ++y)
    want.insert(want.end(), src.begin() + (y * w + r.left) * 4, src.begin() + (y * w + r.right) * 4);
  EXPECT_EQ(Bytes(*clip), want);
}

TEST(BitmapTest, ClipOfWholeBitmapEqualsSource) {
  auto b = Filled(5, 4, ClrFmt_RGBA);
  Bitmap* out = nullptr;
  ASSERT_EQ(b->Clip(TavoCamImgRect{0, 0, 5, 4}, &out), 0);
  std::unique_ptr<Bitmap> clip(out);
  EXPECT_EQ(Bytes(*clip), Bytes(*b));
}

TEST(BitmapTest, ClipOfEmptyRectangleGivesEmptyBitmap) {
  auto b = Filled(5, 4, ClrFmt_Gray);
  Bitmap* out = nullptr;
  // Equal left and right edges are accepted as a rectangle without pixels; only right < left is
  // refused with 1.
  ASSERT_EQ(b->Clip(TavoCamImgRect{2, 1, 2, 3}, &out), 0);
  std::unique_ptr<Bitmap> clip(out);
  EXPECT_EQ(clip->GetWidth(), 0);
  EXPECT_EQ(clip->GetHeight(), 2);
  EXPECT_EQ(clip->GetSize(), 0);
}

TEST(BitmapTest, ClipWithNullOutPointerReturns1) {
  auto b = Filled(10, 10, ClrFmt_Gray);
  EXPECT_EQ(b->Clip(TavoCamImgRect{0, 0, 1, 1}, nullptr), 1);
}

class BitmapClipOutsideTest : public ::testing::TestWithParam<TavoCamImgRect> {};

TEST_P(BitmapClipOutsideTest, Returns1AndMakesNothing) {
  auto b = Filled(10, 8, ClrFmt_RGBA);
  Bitmap marker(1, 1, ClrFmt_Gray);
  // The out pointer starts at a real object, so any write to it is noticed, even one that sets it
  // to null.
  Bitmap* out = &marker;
  EXPECT_EQ(b->Clip(GetParam(), &out), 1);
  EXPECT_EQ(out, &marker);
}

// The last rectangle's width, INT32_MAX - INT32_MIN, does not fit in an int. It tests that the
// edges are judged without relying on right - left.
INSTANTIATE_TEST_SUITE_P(Rects, BitmapClipOutsideTest,
                         ::testing::Values(TavoCamImgRect{-1, 0, 3, 3},  // left of the bitmap
                                           TavoCamImgRect{0, -1, 3, 3},  // above
                                           TavoCamImgRect{8, 0, 11, 3},  // past the right edge
                                           TavoCamImgRect{0, 6, 3, 9},  // past the bottom edge
                                           TavoCamImgRect{5, 0, 4, 3},  // right < left
                                           TavoCamImgRect{0, 5, 3, 4},  // bottom < top
                                           TavoCamImgRect{INT32_MIN, 0, INT32_MAX, 1}));

TEST(BitmapTest, ClipOfWrappingBitmapReadsCallerMemory) {
  auto memory = Pattern(6 * 3);
  Bitmap b(6, 3, ClrFmt_Gray, memory.data());
  Bitmap* out = nullptr;
  ASSERT_EQ(b.Clip(TavoCamImgRect{1, 1, 4, 3}, &out), 0);
  std::unique_ptr<Bitmap> clip(out);
  // Rows are 6 bytes long: row 1 from column 1 starts at byte 7, row 2 at byte 13.
  EXPECT_EQ(Bytes(*clip), (std::vector<uint8_t>{memory[7], memory[8], memory[9], memory[13], memory[14], memory[15]}));
}

// --- Clone ------------------------------------------------------------------

TEST(BitmapTest, CloneIsAnIndependentCopy) {
  auto b = Filled(13, 11, ClrFmt_RGBA);
  std::unique_ptr<Bitmap> copy(b->Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetWidth(), 13);
  EXPECT_EQ(copy->GetHeight(), 11);
  EXPECT_EQ(copy->GetFormat(), ClrFmt_RGBA);
  EXPECT_EQ(Bytes(*copy), Bytes(*b));
  const auto snapshot = Bytes(*copy);
  // Wiping the source after the snapshot would change the copy too if the two shared pixels.
  std::memset(b->GetDataAddr(), 0, static_cast<size_t>(b->GetSize()));
  EXPECT_EQ(Bytes(*copy), snapshot);
}

TEST(BitmapTest, CloneOfWrappingBitmapOwnsItsPixels) {
  std::vector<uint8_t> memory = Pattern(8 * 6);
  const auto original = memory;
  Bitmap b(8, 6, ClrFmt_Gray, memory.data());
  Bitmap* copy = b.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetDataAddr(), memory.data());
  EXPECT_EQ(Bytes(*copy), original);
  std::fill(memory.begin(), memory.end(), 0);
  EXPECT_EQ(Bytes(*copy), original);
  // Deleted here, not at the end of the test, so that the checks below run once the copy and its
  // storage are gone.
  delete copy;
  // The wrapped memory is still the caller's and still usable.
  EXPECT_EQ(b.GetDataAddr(), memory.data());
  EXPECT_EQ(Bytes(b), std::vector<uint8_t>(memory.size(), 0));
}

// Covers two ways to a size of 0: no bytes per pixel, and no width. Either one clones to an empty
// bitmap, unlike a bitmap that lost its storage, for which Clone returns null.
TEST(BitmapTest, CloneOfEmptyBitmapIsEmpty) {
  for (auto fmt : {kUnknownFmt, ClrFmt_Gray}) {
    Bitmap b(fmt == ClrFmt_Gray ? 0 : 4, 3, fmt);
    std::unique_ptr<Bitmap> copy(b.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetWidth(), b.GetWidth());
    EXPECT_EQ(copy->GetHeight(), 3);
    EXPECT_EQ(copy->GetFormat(), fmt);
    EXPECT_EQ(copy->GetSize(), 0);
  }
}

// --- a bitmap that lost its storage -------------------------------------------

TEST(BitmapTest, BitmapWithoutStorageIsRefused) {
  Bitmap b(10, 10, ClrFmt_Gray);
  // A zero target width is the means of getting rid of the storage while the 10 x 10 fields
  // remain.
  ASSERT_EQ(b.Scale(0, 10), 2);
  ASSERT_EQ(b.GetSize(), 100);  // still the old product
  Bitmap* out = nullptr;
  // The rectangle fits the remaining fields, so 2 can only stem from the lost storage, not from
  // the bounds check.
  EXPECT_EQ(b.Clip(TavoCamImgRect{0, 0, 5, 5}, &out), 2);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(b.Clone(), nullptr);
  EXPECT_EQ(b.ScaleToNoMoreThan(5), 2);
  EXPECT_EQ(b.GetDataAddr(), nullptr);
}

TEST(BitmapTest, OversizedBitmapIsRefused) {
  Bitmap b(40000, 40000, ClrFmt_RGBA);
  Bitmap* out = nullptr;
  EXPECT_EQ(b.Clip(TavoCamImgRect{0, 0, 2, 2}, &out), 2);
  // The sides also exceed the 32768 limit, yet the result is 2 and not 1: missing storage takes
  // precedence over the limit.
  EXPECT_EQ(b.Scale(2, 2), 2);
}

}  // namespace
}  // namespace TavoCamImgSDK
