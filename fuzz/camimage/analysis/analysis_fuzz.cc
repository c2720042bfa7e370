// Input: width, height, flags, two grids, a rectangle, tuner arguments, then
// pixel bytes (repeated to fill the bitmap). Every bitmap owns exactly its
// pixels, so any read past them is caught by the sanitizers.
#include <fuzz_input.h>
#include <liblog_capture.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "BlurAverageBrightnessDetector.h"
#include "BlurDetector.h"
#include "BrightnessTuner.h"
#include "BurstPicsStartPosDetector.h"
#include "MotionDetectFeature.h"
#include "MotionDetector.h"

using namespace TavoCamImgSDK;
using tavofuzz::FuzzInput;

namespace {

// Fills all GetSize() bytes by cycling through the n input bytes: with n = 3, byte 7 takes px[1].
// With n = 0 it uses a pattern of i * 31 cut to 8 bits, which also avoids a modulo by zero. A
// bitmap that has no pixel memory is returned as it is.
std::unique_ptr<Bitmap> Make(int w, int h, eTavoCamImgClrFmt fmt, const uint8_t* px, size_t n) {
  auto b = std::make_unique<Bitmap>(w, h, fmt);
  unsigned char* d = b->GetDataAddr();
  const int size = b->GetSize();
  if (d != nullptr) {
    for (int i = 0; i < size; ++i) d[i] = n ? px[static_cast<size_t>(i) % n] : static_cast<uint8_t>(i * 31);
  }
  return b;
}

// Touches every cell the count promises, so an array shorter than its count trips the sanitizer. A
// null array gives 0.
int Sum(const int* v, int n) {
  int s = 0;
  for (int i = 0; v && i < n; ++i) s += v[i];
  return s;
}

}  // namespace

// The order of the reads below is the input format: moving or adding one changes what saved corpus
// entries mean. Results are not compared with anything; a defect shows only as a crash or a
// sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The initialiser runs once per process, on the first input, and installs a sink that drops log
  // messages.
  static bool quiet = [] {
    liblog_set_sink([](int, const char*, const char*, void*) {}, nullptr);
    return true;
  }();
  (void)quiet;
  FuzzInput in(data, size);
  // Sides run from 0 to 66, so empty pictures are included.
  int w = in.U8() % 67;
  int h = in.U8() % 67;
  const uint8_t flags = in.U8();
  // Gives heights of 600 to 666. It comes before the swap, so both flags together make a picture
  // one row high.
  if (flags & 0x10) w = 1, h = 600 + h;  // thin: the 640 scale asks for width 0
  if (flags & 0x20) std::swap(w, h);
  // Of the two top bits, 01 selects RGBA and 10 the enum value 0; both 00 and 11 give grey.
  const eTavoCamImgClrFmt fmt =
      (flags & 0xC0) == 0x40 ? ClrFmt_RGBA : ((flags & 0xC0) == 0x80 ? static_cast<eTavoCamImgClrFmt>(0) : ClrFmt_Gray);
  const bool autoscale = flags & 1;
  const int c1 = in.U8() % 17, r1 = in.U8() % 17, c2 = in.U8() % 17, r2 = in.U8() % 17;
  TavoCamImgRect rect;
  // Edges run from -3 to 68, so the rectangle can stick out of the picture or have its right edge
  // left of its left one.
  rect.left = in.U8() % 72 - 3;
  rect.top = in.U8() % 72 - 3;
  rect.right = in.U8() % 72 - 3;
  rect.bottom = in.U8() % 72 - 3;
  // The cast makes half of the 16-bit range negative: 0xFFFF becomes -1.
  const int target = static_cast<int16_t>(in.U16()), current = static_cast<int16_t>(in.U16());
  // `from` can exceed `to`, and both can lie past the three or four pictures the burst collector
  // gets.
  const unsigned from = in.U8() % 8, to = in.U8() % 12;
  const uint8_t* px = in.Rest();
  const size_t npx = in.RestSize();

  // Blur detectors, two grids in turn on the same objects.
  SmartPoint<BlurDetector> plain(new BlurDetector);
  SmartPoint<BlurDetector> night(new BlurAverageBrightnessDetector);
  // The second round sets another grid on detectors that already hold results, so storage still
  // sized for the first grid would be noticed.
  for (int round = 0; round < 2; ++round) {
    auto b = Make(w, h, fmt, px, npx);
    plain->SetSubRectNum(round ? c2 : c1, round ? r2 : r1);
    night->SetSubRectNum(round ? r1 : c2, round ? c1 : r2);
    if (autoscale && round == 0) {
      plain->Detect_AutoScale(b.get());
      night->Detect_AutoScale(b.get());
    } else {
      plain->Detect(b.get());
      night->Detect(b.get());
    }
    // Lays out a grid other than the detected one before the results are read: in round 0 `plain`
    // detects with c1, r1 and gets c2, r1 here.
    plain->CreateSubRects(w, h, round ? r1 : c2, round ? c2 : r1);
    // volatile keeps the compiler from dropping the sums and, with them, the reads.
    volatile int s = Sum(plain->GetSubRectLaplaceAveVal(), plain->GetSubRectNum()) +
                     Sum(night->GetSubRectLaplaceAveVal(), night->GetSubRectNum());
    (void)s;
  }
  {
    auto b = Make(w, h, fmt, px, npx);
    volatile int v = BlurDetector::CalculateLaplaceAvgVal(b.get(), &rect);
    (void)v;
    // Compares two detectors in different states: the first has only its rectangles laid out, the
    // second has run a detection.
    BlurDetector arr[2];
    arr[1].SetSubRectNum(c1, r2);
    arr[1].Detect(b.get());
    arr[0].CreateSubRects(w, h, c2, r1);
    volatile int best = BlurDetector::GetBestPicIndex(arr, 2);
    (void)best;
  }

  // Burst collector with an empty holder and both detector kinds.
  {
    BurstPicsStartPosDetector burst;
    SmartPoint<BlurDetector> empty;
    burst.AddPicture(plain);
    burst.AddPicture(night);
    if (flags & 2) burst.AddPicture(empty);
    burst.AddPicture(night);
    int e = 0, best = 0;
    burst.CalculateBurstPicsPos(e, best);
    burst.CalculateBurstPicsPos_NightScene(e, best);
    unsigned mn = 0, mx = 0, imn = 0, imx = 0;
    burst.GetMinAndMaxLaplace(from, to, mn, &imn, mx, &imx);
    // Passes null for the index output, which the other two calls supply.
    burst.GetMinLaplace(from, to, mn, nullptr);
    burst.GetMaxLaplace(from, to, mx, &imx);
  }

  // Motion: features on different grids, one changed after detection.
  {
    SmartPoint<MotionDetectFeature> a(new MotionDetectFeature);
    SmartPoint<MotionDetectFeature> b(new MotionDetectFeature);
    SmartPoint<MotionDetectFeature> empty;
    a->SetSubRectNum(c1, r1);
    b->SetSubRectNum(c2, r2);
    auto f1 = Make(w, h, fmt, px, npx);
    // The second frame starts one input byte later, so the two usually differ. With a single byte
    // there is no shift, as that would leave nothing to repeat.
    auto f2 = Make(w, h, fmt, px + (npx > 1), npx - (npx > 1));
    if (autoscale) {
      a->Detect_AutoScale(f1.get());
    } else {
      a->Detect(f1.get());
    }
    b->Detect(f2.get());
    // Changes the grid after detection, so `a` can enter the detector with a cell count that does
    // not match its values.
    if (flags & 4) a->SetSubRectNum(r2, c2);
    MotionDetector m;
    // `target` doubles as the threshold, so negative ones occur.
    m.SetMoveThreashold(target);
    m.AddPicture(a);
    m.AddPicture(b);
    if (flags & 8) m.AddPicture(empty);
    m.AddPicture(a);
    MotionDetector::Result r{};
    m.Calculate(r);
  }

  // Brightness tuner on its own copies.
  {
    auto b = Make(w, h, fmt, px, npx);
    // The reference has its sides swapped and a format chosen apart from that of `b`, so the two
    // pictures need not match in size or pixel layout.
    auto ref = Make(h, w, (flags & 2) ? ClrFmt_RGBA : ClrFmt_Gray, px, npx);
    int v = 0;
    BrightnessTuner::GetAverageBrightness(b.get(), v);
    // The three adjustments work on the same bitmap in turn, each starting from what the one
    // before left.
    BrightnessTuner::SetAverageBrightnessAs(target, current, b.get());
    BrightnessTuner::SetAverageBrightnessAs(ref.get(), b.get());
    BrightnessTuner::SetAverageBrightnessAs(target, b.get());
    if (flags & 4) {
      b->Scale(0, 3);  // loses the pixels
      BrightnessTuner::SetAverageBrightnessAs(target, current, b.get());
      BrightnessTuner::GetAverageBrightness(b.get(), v);
    }
  }
  return 0;
}
