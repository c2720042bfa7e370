/*
 * Checks the effect engine through its C interface: create an engine for one effect and size, run
 * it on a source and a destination image, destroy it. Small helpers build valid records, and the
 * refusal tests then spoil one detail at a time so that a status can be traced to its cause.
 * Results are compared byte for byte with the independent formulas in fx_reference.h, both between
 * padded buffers and in place. Each engine a test creates is also destroyed there, and a handle is
 * invalid from then on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "apfxengine.h"
#include "fx_reference.h"

namespace {

// The 0 and the 4 are the reserved and fixed words, and create refuses other values such as 7 and
// 8 there.
EffectParams Params(int32_t effect, const int32_t* arg = nullptr) { return EffectParams{effect, 0, arg, 4}; }

// Value-initialising leaves pitches and planes 1 and 2 at zero and null, which the engine insists
// on for this single-plane format.
EngineImage Image(int32_t w, int32_t h, int32_t pitch, void* plane) {
  EngineImage img{};
  img.pixelFormat = PFX_PIXEL_FORMAT_RGBA8888;
  img.width = w;
  img.height = h;
  img.pitch[0] = pitch;
  img.plane[0] = plane;
  return img;
}

// Uses EXPECT because the ASSERT macros need a function returning void. If create fails without
// storing a handle, the caller gets null and its next engine call fails in turn.
PFXHandle Create(int32_t effect, int32_t w, int32_t h, const int32_t* arg = nullptr) {
  const EffectParams p = Params(effect, arg);
  const EngineImageInfo info{PFX_PIXEL_FORMAT_RGBA8888, w, h};
  PFXHandle h0 = nullptr;
  EXPECT_EQ(PFXCreateImageEngine(0, &p, &info, &h0), PFX_OK);
  return h0;
}

// Each case departs from a valid call in one respect. The long row is INT32_MAX / 4 + 1 =
// 536870912 pixels, whose 4-byte pixels make exactly 2^31 bytes, one more than a pitch can hold.
// Sepia needs an argument, and both -1 and 5 lie outside its range.
TEST(ApfxEngine, CreateRefusesWhatItDoesNotKnow) {
  const int32_t two = 2, five = 5, minus = -1;
  struct Case {
    const char* what;
    int32_t flags;
    EffectParams params;
    EngineImageInfo info;
    int32_t want;
  } cases[] = {
      {"flags", 1, Params(1), {PFX_PIXEL_FORMAT_RGBA8888, 4, 4}, PFX_ERR_ARGUMENT},
      {"reserved word", 0, {1, 7, nullptr, 4}, {PFX_PIXEL_FORMAT_RGBA8888, 4, 4}, PFX_ERR_ARGUMENT},
      {"fixed word", 0, {1, 0, nullptr, 8}, {PFX_PIXEL_FORMAT_RGBA8888, 4, 4}, PFX_ERR_ARGUMENT},
      {"format", 0, Params(1), {0x37001778u, 4, 4}, PFX_ERR_PIXEL_FORMAT},
      {"negative width", 0, Params(1), {PFX_PIXEL_FORMAT_RGBA8888, -1, 4}, PFX_ERR_SIZE},
      {"negative height", 0, Params(1), {PFX_PIXEL_FORMAT_RGBA8888, 4, -1}, PFX_ERR_SIZE},
      {"row too long", 0, Params(1), {PFX_PIXEL_FORMAT_RGBA8888, INT32_MAX / 4 + 1, 1}, PFX_ERR_SIZE},
      {"unknown effect", 0, Params(5), {PFX_PIXEL_FORMAT_RGBA8888, 4, 4}, PFX_ERR_EFFECT},
      {"negative effect", 0, Params(-1), {PFX_PIXEL_FORMAT_RGBA8888, 4, 4}, PFX_ERR_EFFECT},
      {"sepia without arg", 0, Params(2), {PFX_PIXEL_FORMAT_RGBA8888, 4, 4}, PFX_ERR_ARGUMENT},
      {"sepia too strong", 0, Params(2, &five), {PFX_PIXEL_FORMAT_RGBA8888, 4, 4}, PFX_ERR_ARGUMENT},
      {"sepia negative", 0, Params(2, &minus), {PFX_PIXEL_FORMAT_RGBA8888, 4, 4}, PFX_ERR_ARGUMENT},
  };
  for (const Case& c : cases) {
    PFXHandle h = nullptr;
    EXPECT_EQ(PFXCreateImageEngine(c.flags, &c.params, &c.info, &h), c.want) << c.what;
    // A refusal must leave the caller's handle untouched, so that code testing it for null does
    // not take it for an engine.
    EXPECT_EQ(h, nullptr) << c.what;
  }
  // A fully valid sepia request, so that in the next three calls the null pointer alone is to
  // blame.
  const EffectParams p = Params(2, &two);
  const EngineImageInfo info{PFX_PIXEL_FORMAT_RGBA8888, 4, 4};
  PFXHandle h = nullptr;
  EXPECT_EQ(PFXCreateImageEngine(0, nullptr, &info, &h), PFX_ERR_ARGUMENT);
  EXPECT_EQ(PFXCreateImageEngine(0, &p, nullptr, &h), PFX_ERR_ARGUMENT);
  EXPECT_EQ(PFXCreateImageEngine(0, &p, &info, nullptr), PFX_ERR_ARGUMENT);
  EXPECT_EQ(h, nullptr);
}

// The picture is 5 pixels wide, so a row needs 20 bytes and a pitch of 19 is one short. Faults are
// spread over source and destination, and the 0x5a fill shows whether anything was written before
// the refusal.
TEST(ApfxEngine, DoEffectRefusesBadImagesAndLeavesDestinationAlone) {
  const int w = 5, h = 3;
  std::vector<uint8_t> src = fxref::RandomPixels(w * h * 4, 1);
  std::vector<uint8_t> dst(w * h * 4, 0x5a);
  const std::vector<uint8_t> dst0 = dst;
  uint8_t other[4];
  struct Case {
    const char* what;
    bool onDst;
    // The lambdas capture nothing, which lets them convert to a plain function pointer; the
    // address for the extra planes therefore comes in as a parameter.
    void (*mutate)(EngineImage&, uint8_t* other);
    int32_t want;
  } cases[] = {
      {"format", false, [](EngineImage& i, uint8_t*) { i.pixelFormat = 1; }, PFX_ERR_PIXEL_FORMAT},
      {"width", true, [](EngineImage& i, uint8_t*) { i.width = 4; }, PFX_ERR_SIZE},
      {"height", false, [](EngineImage& i, uint8_t*) { i.height = 2; }, PFX_ERR_SIZE},
      {"short pitch", true, [](EngineImage& i, uint8_t*) { i.pitch[0] = 19; }, PFX_ERR_PITCH},
      {"pitch 1", false, [](EngineImage& i, uint8_t*) { i.pitch[1] = 20; }, PFX_ERR_PITCH},
      {"pitch 2", true, [](EngineImage& i, uint8_t*) { i.pitch[2] = 20; }, PFX_ERR_PITCH},
      {"no plane", false, [](EngineImage& i, uint8_t*) { i.plane[0] = nullptr; }, PFX_ERR_PLANE},
      {"plane 1", true, [](EngineImage& i, uint8_t* o) { i.plane[1] = o; }, PFX_ERR_PLANE},
      {"plane 2", false, [](EngineImage& i, uint8_t* o) { i.plane[2] = o; }, PFX_ERR_PLANE},
  };
  // One engine serves all the cases, so a refused call must not spoil it for the next.
  const PFXHandle e = Create(PFX_EFFECT_NEGATIVE, w, h);
  for (const Case& c : cases) {
    // Built afresh for each case, otherwise the fault of one would carry over into the next.
    EngineImage s = Image(w, h, w * 4, src.data());
    EngineImage d = Image(w, h, w * 4, dst.data());
    c.mutate(c.onDst ? d : s, other);
    EXPECT_EQ(PFXDoEffect(e, &s, &d), c.want) << c.what;
    EXPECT_EQ(dst, dst0) << c.what;
  }
  // Shifted overlap would read pixels already written.
  EngineImage s = Image(w, h, w * 4, src.data());
  EngineImage d = Image(w, h, w * 4, src.data() + 4);
  // Four bytes larger than the picture, so both images lie fully inside the buffer (bytes 0 to 59
  // and 4 to 63) and the overlap is the only thing wrong.
  std::vector<uint8_t> shifted(src.size() + 4);
  s.plane[0] = shifted.data();
  d.plane[0] = shifted.data() + 4;
  EXPECT_EQ(PFXDoEffect(e, &s, &d), PFX_ERR_PLANE);
  EXPECT_EQ(PFXDoEffect(e, nullptr, &d), PFX_ERR_ARGUMENT);
  EXPECT_EQ(PFXDoEffect(e, &s, nullptr), PFX_ERR_ARGUMENT);
  EXPECT_EQ(PFXDestroyImageEngine(e), PFX_OK);
}

// The images are valid throughout, so the handle decides each status. Null, a pointer to something
// else and an already destroyed engine are all refused, which also makes a second destroy an error
// rather than a double free.
TEST(ApfxEngine, HandlesAreChecked) {
  std::vector<uint8_t> px(16);
  const EngineImage img = Image(2, 2, 8, px.data());
  EngineImage out = Image(2, 2, 8, px.data());
  int not_an_engine = 0;
  EXPECT_EQ(PFXDoEffect(nullptr, &img, &out), PFX_ERR_HANDLE);
  EXPECT_EQ(PFXDoEffect(reinterpret_cast<PFXHandle>(&not_an_engine), &img, &out), PFX_ERR_HANDLE);
  EXPECT_EQ(PFXDestroyImageEngine(nullptr), PFX_ERR_HANDLE);
  const PFXHandle e = Create(PFX_EFFECT_COPY, 2, 2);
  EXPECT_EQ(PFXDestroyImageEngine(e), PFX_OK);
  EXPECT_EQ(PFXDestroyImageEngine(e), PFX_ERR_HANDLE);
  EXPECT_EQ(PFXDoEffect(e, &img, &out), PFX_ERR_HANDLE);
}

// A row holds 148 bytes, but the source advances by 156 and the destination by 152. An engine that
// used one pitch for both, or assumed packed rows, would drift from the second row on.
TEST(ApfxEngine, EffectsMatchTheirFormulas) {
  // Odd sizes and padded rows: the padding is never written.
  const int w = 37, h = 11, spitch = w * 4 + 8, dpitch = w * 4 + 4;
  std::vector<uint8_t> src = fxref::RandomPixels(static_cast<size_t>(spitch) * h, 7);
  // Include the extremes and the greys.
  for (int x = 0; x < 3; ++x) {
    // Sets the first three pixels to black, white and mid grey. Only three bytes each are written,
    // so their alpha stays random and must still be carried over.
    const uint8_t v = x == 0 ? 0 : x == 1 ? 255 : 128;
    std::memset(&src[4 * x], v, 3);
  }
  std::vector<uint8_t> packed;
  // Drops the 8 padding bytes of each row, because the reference works on packed pictures only.
  for (int y = 0; y < h; ++y) packed.insert(packed.end(), &src[y * spitch], &src[y * spitch] + w * 4);

  struct Case {
    int32_t effect;
    int32_t strength;
  } cases[] = {{PFX_EFFECT_COPY, 0},  {PFX_EFFECT_GREYSCALE, 0}, {PFX_EFFECT_SEPIA, 0},    {PFX_EFFECT_SEPIA, 1},
               {PFX_EFFECT_SEPIA, 2}, {PFX_EFFECT_SEPIA, 4},     {PFX_EFFECT_NEGATIVE, 0}, {PFX_EFFECT_GRADE, 0}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> want = fxref::Apply(packed, c.effect, c.strength);
    std::vector<uint8_t> dst(static_cast<size_t>(dpitch) * h, 0xee);
    // The strength is passed for every effect, which also shows that effects without an argument
    // accept one.
    const PFXHandle e = Create(c.effect, w, h, &c.strength);
    EngineImage s = Image(w, h, spitch, src.data());
    EngineImage d = Image(w, h, dpitch, dst.data());
    ASSERT_EQ(PFXDoEffect(e, &s, &d), PFX_OK);
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = &dst[y * dpitch];
      ASSERT_TRUE(std::equal(row, row + w * 4, &want[y * w * 4])) << c.effect << "/" << c.strength << " row " << y;
      // The byte right after the row's 148 must keep the 0xee fill.
      EXPECT_EQ(row[w * 4], 0xee);
    }
    // In place gives the same picture.
    std::vector<uint8_t> inplace = packed;
    // The very same image as source and destination is allowed, unlike the shifted overlap refused
    // above: each pixel is read before its own bytes are overwritten.
    EngineImage io = Image(w, h, w * 4, inplace.data());
    ASSERT_EQ(PFXDoEffect(e, &io, &io), PFX_OK);
    EXPECT_EQ(inplace, want) << c.effect << "/" << c.strength << " in place";
    EXPECT_EQ(PFXDestroyImageEngine(e), PFX_OK);
  }
}

// Value 0 maps to lattice point 0 and 255 to point 16, so no blending is involved and the table
// entries themselves must appear. The alphas 9 and 200 pass through.
TEST(ApfxEngine, GradeEndsAtTheTableCorners) {
  // Black and white sit exactly on lattice points.
  std::vector<uint8_t> px = {0, 0, 0, 9, 255, 255, 255, 200};
  const PFXHandle e = Create(PFX_EFFECT_GRADE, 2, 1);
  EngineImage io = Image(2, 1, 8, px.data());
  ASSERT_EQ(PFXDoEffect(e, &io, &io), PFX_OK);
  EXPECT_EQ(PFXDestroyImageEngine(e), PFX_OK);
  const std::vector<uint8_t> want = {
      fxref::GradeEntry(0, 0, 0, 0),    fxref::GradeEntry(0, 0, 0, 1),    fxref::GradeEntry(0, 0, 0, 2),    9,
      fxref::GradeEntry(16, 16, 16, 0), fxref::GradeEntry(16, 16, 16, 1), fxref::GradeEntry(16, 16, 16, 2), 200};
  EXPECT_EQ(px, want);
  // For black, the 0.04 lift gives red an entry of 6, while blue stays 0.
  EXPECT_GT(want[0], want[2]);  // the warm lift shows in black
}

// Covers 0x3 and 3x0, with pitches of 0 and 12. The plane is still a real pointer, and its first
// byte would become 254 if a pixel were processed.
TEST(ApfxEngine, EmptyImagesAreAccepted) {
  uint8_t px[4] = {1, 2, 3, 4};
  for (int w : {0, 3}) {
    const int h = w == 0 ? 3 : 0;
    const PFXHandle e = Create(PFX_EFFECT_NEGATIVE, w, h);
    EngineImage io = Image(w, h, w * 4, px);
    EXPECT_EQ(PFXDoEffect(e, &io, &io), PFX_OK);
    EXPECT_EQ(PFXDestroyImageEngine(e), PFX_OK);
  }
  EXPECT_EQ(px[0], 1);
}

}  // namespace
