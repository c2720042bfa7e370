// Each of the reader's passes alone, on a picture that needs it: zbar alone
// reads nothing there, the pass reads the code (and puts it where it is).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "reader/ReaderEngine.h"
#include "reader_test_util.h"

namespace TavoCamImgSDK {
namespace reader {
namespace {

using readertest::Grey;

void BoxBlur(Grey* g, int r) {
  const Grey src = *g;
  const int n = (2 * r + 1) * (2 * r + 1);
  for (int y = r; y < g->h - r; ++y) {
    for (int x = r; x < g->w - r; ++x) {
      int s = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) s += src.at(x + dx, y + dy);
      g->at(x, y) = static_cast<uint8_t>((s + n / 2) / n);
    }
  }
}

// An EAN-13 softened by a 3 x 3 box, upright (0) or lying (90 degrees).
std::function<Grey(std::vector<readertest::Pt>*)> BlurredBars(int degrees) {
  return [degrees](std::vector<readertest::Pt>* t) {
    const bool lying = degrees == 90;
    Grey f(lying ? 600 : 800, lying ? 800 : 600, 200);
    *t = readertest::Draw(&f, readertest::Ean13("4006381333931", 60), 2, degrees, f.w / 2, f.h / 2);
    BoxBlur(&f, 1);
    return f;
  };
}

struct Case {
  const char* name;
  Pass pass;
  std::string payload;
  std::function<Grey(std::vector<readertest::Pt>*)> make;
  double tolerance;  // for the corners, in pixels
};

TEST(ReaderPasses, EachPassReadsWhatZbarAloneMisses) {
  const Case cases[] = {
      {"light code on a dark ground", kPassInverted, "inverted",
       [](std::vector<readertest::Pt>* t) {
         Grey f(480, 360, 30);
         *t = readertest::Draw(&f, readertest::QrModules("inverted"), 4, 0, 240, 180, 230, 20);
         return f;
       },
       4},
      {"low contrast under a spotlight", kPassThresholded, "uneven light",
       [](std::vector<readertest::Pt>* t) {
         Grey f(640, 480, 200);
         *t = readertest::Draw(&f, readertest::QrModules("uneven light"), 4, 0, 320, 240, 113, 143);
         for (int y = 0; y < f.h; ++y)
           for (int x = 0; x < f.w; ++x)
             f.at(x, y) = static_cast<uint8_t>(f.at(x, y) * std::max(0.05, 1.3 - std::hypot(x - 200, y - 150) / 300));
         return f;
       },
       4},
      {"blurred bars", kPassSharpened, "4006381333931", BlurredBars(0), 4},
      // Read down every other column in this pass.
      {"blurred bars lying down", kPassSharpened, "4006381333931", BlurredBars(90), 4},
      {"faint noisy code", kPassHalved, "low contrast",
       [](std::vector<readertest::Pt>* t) {
         Grey f(800, 600, 128);
         *t = readertest::Draw(&f, readertest::QrModules("low contrast"), 4, 0, 400, 300, 120, 136);
         readertest::Shade(&f, 0.3, 1.6);
         readertest::AddNoise(&f, 3, 1);
         return f;
       },
       6},
      {"QR code with modules under two pixels", kPassZoom, "small modules",
       [](std::vector<readertest::Pt>* t) {
         Grey f = readertest::Scene(640, 480, 7);
         *t = readertest::Draw(&f, readertest::QrModules("small modules"), 1.6, 12, 300, 260);
         return f;
       },
       1.6},
      {"1D code at 30 degrees, too flat for zbar's lines", kPassAngled, "TAVO-2026-X",
       [](std::vector<readertest::Pt>* t) {
         Grey f(900, 700, 200);
         *t = readertest::Draw(&f, readertest::Code39("TAVO-2026-X", 12), 2, 30, 450, 350);
         return f;
       },
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<readertest::Pt> truth;
    const Grey g = c.make(&truth);
    EXPECT_TRUE(qrtest::Decode(g.p.data(), g.w, 0, 0, g.w, g.h).empty());
    Engine engine;
    ASSERT_TRUE(engine.Ready());
    Options only;
    only.thorough = true;
    only.passes = 1u << c.pass;
    std::vector<Found> found;
    engine.Read({g.p.data(), g.w, g.h}, only, &found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].bytes, c.payload);
    EXPECT_EQ(found[0].pass, c.pass);
    for (int k = 0; k < 4; ++k) {
      EXPECT_LE(readertest::Distance(truth[static_cast<size_t>(k)], found[0].quad[k].x + 0.5, found[0].quad[k].y + 0.5),
                c.tolerance)
          << "corner " << k;
    }
  }
}

// Without the census, Fast stops after the first pass that finds something:
// the light code on a dark ground waits for the inverted pass.
TEST(ReaderPasses, FastStopsAtTheFirstPassThatFinds) {
  Grey f(900, 480, 200);
  readertest::Draw(&f, readertest::QrModules("dark"), 4, 0, 220, 240);
  readertest::Draw(&f, readertest::QrModules("light"), 4, 0, 680, 240, 230, 20);
  Engine engine;
  Options fast;
  fast.gate = false;
  std::vector<Found> found;
  engine.Read({f.p.data(), f.w, f.h}, fast, &found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].bytes, "dark");
  EXPECT_EQ(found[0].pass, kPassPlain);
}

// Large pictures are read first on a halved copy; its corners map back.
TEST(ReaderPasses, ReducedCopyOfALargePicture) {
  Grey f = readertest::Scene(2600, 2000, 21);
  const auto truth = readertest::Draw(&f, readertest::QrModules("large picture"), 8, 15, 1300, 1000);
  Engine engine;
  Options fast;
  std::vector<Found> found;
  engine.Read({f.p.data(), f.w, f.h}, fast, &found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].pass, kPassReduced);
  EXPECT_EQ(found[0].bytes, "large picture");
  for (int k = 0; k < 4; ++k)
    EXPECT_LE(readertest::Distance(truth[static_cast<size_t>(k)], found[0].quad[k].x + 0.5, found[0].quad[k].y + 0.5),
              8);
}

// A busy 1080p view: 12 EAN-13 labels that do not decode (a wrong check
// digit) at `degrees`, and one true code at (x, y) last in the census's
// order, read as ten frames on one preview reader. Each frame keeps to the
// work bound and the first leaves candidates over; the true code is read by
// the sixth frame and in every frame after (as the only code, with `alone`).
void ExpectReadRoundAView(unsigned seed, double degrees, double x, double y, bool alone) {
  Grey f = readertest::Scene(1920, 1080, seed);
  const char* const wrong[] = {"4006381333932", "5901234123458", "9780201379625", "4012345678902",
                               "8712345678907", "3045678901235", "7612345678906", "2012345678904",
                               "6901234567891", "1234567890129", "9312345678905", "4901234567893"};
  for (int k = 0; k < 12; ++k)
    readertest::Draw(&f, readertest::Ean13(wrong[k], 60), 3, degrees, 200 + (k % 5) * 380, 170 + (k / 5) * 360);
  readertest::Draw(&f, readertest::Ean13("4006381333931", 40), 2, degrees, x, y);
  readertest::AddNoise(&f, 3, 6);
  Engine engine;
  std::vector<Found> found;
  int first = -1;
  for (int frame = 0; frame < 10; ++frame) {
    SCOPED_TRACE(frame);
    engine.ReadPreview({f.p.data(), f.w, f.h}, &found);
    EXPECT_LE(engine.Work(), 1.5 * engine.WorkBound());
    if (frame == 0) {
      EXPECT_GT(engine.Deferrals(), 0u);
    }
    const bool read =
        alone ? found.size() == 1 && found[0].bytes == "4006381333931"
              : std::any_of(found.begin(), found.end(), [](const Found& c) { return c.bytes == "4006381333931"; });
    if (first < 0 && read) first = frame;
    if (first >= 0) {
      EXPECT_TRUE(read);
    }
  }
  EXPECT_GE(first, 0);
  EXPECT_LE(first, 5);
}

// A preview frame with more bar candidates than one frame's work bound
// takes: the candidates left over are read first in the next frame, and so
// the one true code is read within a few frames of the same view.
TEST(ReaderPasses, PreviewSharesABusyViewsWorkOutOverFrames) { ExpectReadRoundAView(5, 0, 1720, 890, true); }

// The same with labels turned well off the scan lines: a candidate read
// upright in one frame whose turned crop did not fit goes on with the
// turned crop in the next, and the code, once read, is read first where
// it was (its candidate, not only the box it read in).
TEST(ReaderPasses, PreviewGoesOnWithTurnedCropsLeftOver) { ExpectReadRoundAView(7, 35, 1700, 870, false); }

// A misread of the same symbology at the place of a code already read is
// dropped; the same code read again is kept once, its longer box kept.
TEST(ReaderPasses, OnePlaceOneCode) {
  Found a;
  a.type = ZBAR_EAN13;
  a.bytes = "4006381333931";
  a.quad[0] = {100, 100};
  a.quad[1] = {300, 100};
  a.quad[2] = {300, 160};
  a.quad[3] = {100, 160};
  std::vector<Found> all;
  AddUnique(&all, a);
  Found piece = a;  // the right half, measured apart
  piece.quad[0].x = piece.quad[3].x = 210;
  AddUnique(&all, piece);
  Found misread = a;
  misread.bytes = "4006381333948";
  AddUnique(&all, misread);
  Found label = a;  // an identical label further right
  for (auto& p : label.quad) p.x += 260;
  AddUnique(&all, label);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].quad[0].x, 100);
  EXPECT_EQ(all[1].quad[0].x, 360);

  // Within one pass, of two payloads at one place the one read on more
  // lines stands (a piece of a tilted ITF-14 read first); a later pass's
  // does not replace it.
  Found cut;
  cut.type = ZBAR_I25;
  cut.bytes = "8381870939";
  cut.quality = 2;
  cut.pass = kPassPlain;
  for (int i = 0; i < 4; ++i) cut.quad[i] = a.quad[i];
  Found whole = cut;
  whole.bytes = "83818709398099";
  whole.quality = 44;
  Found later = whole;
  later.bytes = "83818709398000";
  later.quality = 90;
  later.pass = kPassThresholded;
  std::vector<Found> one;
  AddUnique(&one, cut);
  AddUnique(&one, whole);
  AddUnique(&one, later);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].bytes, "83818709398099");
}

}  // namespace
}  // namespace reader
}  // namespace TavoCamImgSDK
