#include "QrProcessor.h"

#include <android/log.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Bitmap.h"
#include "TavoCamImgSDK.h"
#include "log_capture.h"
#include "qr_test_util.h"

namespace {

using TavoCamImgSDK::Bitmap;
using TavoCamImgSDK::QrProcessor;
using namespace std::chrono_literals;

const char kTag[] = "QXdebugMsg";
constexpr auto kPatience = 30s;  // generous: sanitizer builds are slow

int CountIn(const std::vector<tavotest::LogLine>& lines, const std::string& text) {
  int n = 0;
  for (const auto& l : lines) n += l.tag == kTag && l.text == text;
  return n;
}

int Count(const tavotest::LogCapture& cap, const std::string& text) { return CountIn(cap.Lines(), text); }

// Waits on the capture (woken by each logged line) until `text` has been
// logged `count` times.
bool WaitForCount(const tavotest::LogCapture& cap, const std::string& text, int count) {
  return cap.WaitUntil([&](const std::vector<tavotest::LogLine>& lines) { return CountIn(lines, text) >= count; },
                       kPatience);
}

// Worker passes that reached their end (with or without a code).
int PassesEnded(const std::vector<tavotest::LogLine>& lines) {
  return CountIn(lines, "QrProcessor::ThreadProc recgonized qr") +
         CountIn(lines, "QrProcessor::ThreadProc recgonized none");
}

bool WaitForPassEnd(const tavotest::LogCapture& cap, int ended_before) {
  return cap.WaitUntil([&](const std::vector<tavotest::LogLine>& lines) { return PassesEnded(lines) > ended_before; },
                       kPatience);
}

// Offers fresh copies of `scene` until Process reports a result; `frame`
// then holds what Process wrote. Between offers it waits for the worker to
// end a pass, so each offer meets a slot that has moved on.
bool OfferUntilRecognised(const tavotest::LogCapture& cap, QrProcessor& qr, const Bitmap& scene, Bitmap* frame) {
  for (;;) {
    std::memcpy(frame->GetDataAddr(), scene.GetDataAddrReadOnly(), static_cast<size_t>(scene.GetSize()));
    const int ended = PassesEnded(cap.Lines());
    if (qr.Process(frame)) return true;
    if (!WaitForPassEnd(cap, ended)) return false;
  }
}

// A scene of w x h at background 160 with a QR code of `text` inside the
// left third, with the largest module size up to 8 that fits.
std::unique_ptr<Bitmap> SceneWithCode(int w, int h, const std::string& text, int x_in_third = 0) {
  auto scene = qrtest::Frame(w, h, 160);
  const int modules = qrtest::QrModules(text) + 8;
  const int scale = std::min(8, (w / 3) / modules);
  qrtest::Picture p = qrtest::QrPicture(text, scale);
  Place(scene.get(), p, x_in_third, (h - p.side) / 2);
  return scene;
}

bool SameBytes(const Bitmap& a, const Bitmap& b) {
  return a.GetSize() == b.GetSize() &&
         std::memcmp(a.GetDataAddrReadOnly(), b.GetDataAddrReadOnly(), static_cast<size_t>(a.GetSize())) == 0;
}

// The handed-back frame: 128 outside the s x s square at (x0, y0), pure
// black and white inside it, and the square decodes to `text`.
void ExpectCodeOnField(const Bitmap& frame, int s, int x0, int y0, const std::string& text) {
  const int w = frame.GetWidth();
  const int h = frame.GetHeight();
  const uint8_t* p = frame.GetDataAddrReadOnly();
  int stray = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = p[static_cast<size_t>(y) * w + x];
      const bool inside = x >= x0 && x < x0 + s && y >= y0 && y < y0 + s;
      stray += inside ? (v != 0 && v != 255) : (v != 128);
    }
  EXPECT_EQ(stray, 0);
  // Corners of a QR code are finder-pattern black.
  EXPECT_EQ(p[static_cast<size_t>(y0) * w + x0], 0);
  EXPECT_EQ(p[static_cast<size_t>(y0 + s - 1) * w + x0], 0);
  EXPECT_EQ(p[static_cast<size_t>(y0) * w + x0 + s - 1], 0);
  EXPECT_NE(p[static_cast<size_t>(y0 - 1) * w + x0], 0);
  EXPECT_EQ(qrtest::Decode(p, w, x0, y0, s, s, s / 4), std::vector<std::string>{text});
}

struct RoundTrip {
  int w, h;
  std::string text;
  int s, x0, y0;  // where the answer must be drawn
};
// gtest would otherwise print the padding bytes of the struct.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.w << "x" << c.h << " \"" << c.text << "\""; }

class QrRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(QrRoundTrip, CodeInLeftThirdComesBackRedrawn) {
  const RoundTrip& c = GetParam();
  tavotest::LogCapture cap;
  QrProcessor qr;
  auto scene = SceneWithCode(c.w, c.h, c.text, 4);
  auto frame = qrtest::Frame(c.w, c.h, 0);
  ASSERT_TRUE(OfferUntilRecognised(cap, qr, *scene, frame.get()));
  ExpectCodeOnField(*frame, c.s, c.x0, c.y0, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, QrRoundTrip,
    ::testing::Values(
        RoundTrip{1920, 1080, "HELLO tavo 123", 360, 708, 360}, RoundTrip{640, 480, "HELLO tavo 123", 160, 208, 160},
        RoundTrip{1080, 1920, "HELLO tavo 123", 360, 288, 780},
        RoundTrip{1080, 1920, "Grüße aus Köln – 你好, ☃ ünïcödé", 360, 288, 780},
        RoundTrip{640, 480,
                  "https://example.com/tavo/camera/preview?session=8f3a2c1d9e7b4a60&frame=000123&mode=qr&lang=en-GB"
                  "#section-4",
                  160, 208, 160}));

TEST(QrProcessor, OneDimensionalBarcodeIsRedrawnAsQr) {
  const std::string digits = "4006381333931";
  auto scene = qrtest::Frame(1920, 1080, 160);
  const std::vector<int> bars = qrtest::Ean13Modules(digits);
  const int module = 5;
  const int quiet = 11;
  const int x_start = 20;
  for (int y = 300; y < 700; ++y) {
    uint8_t* row = scene->GetDataAddr() + static_cast<size_t>(y) * 1920;
    std::fill(row + x_start, row + x_start + (95 + 2 * quiet) * module, 255);
    for (size_t m = 0; m < bars.size(); ++m)
      if (bars[m]) std::fill_n(row + x_start + (quiet + static_cast<int>(m)) * module, module, 0);
  }
  tavotest::LogCapture cap;
  QrProcessor qr;
  auto frame = qrtest::Frame(1920, 1080, 0);
  ASSERT_TRUE(OfferUntilRecognised(cap, qr, *scene, frame.get()));
  ExpectCodeOnField(*frame, 360, 708, 360, digits);
}

TEST(QrProcessor, CodeOnlyInRightThirdIsNotFound) {
  tavotest::LogCapture cap;
  QrProcessor qr;
  auto scene = SceneWithCode(1920, 1080, "HELLO tavo 123", 1300);
  auto frame = qrtest::Frame(1920, 1080, 0);
  for (int pass = 1; pass <= 3; ++pass) {
    std::memcpy(frame->GetDataAddr(), scene->GetDataAddrReadOnly(), static_cast<size_t>(scene->GetSize()));
    ASSERT_FALSE(qr.Process(frame.get()));  // each offer meets an idle slot and is submitted
    ASSERT_TRUE(SameBytes(*frame, *scene));
    ASSERT_TRUE(WaitForCount(cap, "QrProcessor::ThreadProc recgonized none", pass));
  }
  EXPECT_GE(Count(cap, "QrProcessor::ThreadProc recgonized none"), 3);
  EXPECT_EQ(Count(cap, "QrProcessor::ThreadProc recgonized qr"), 0);
}

TEST(QrProcessor, ResultIsHandedOutOnceUntilCleared) {
  tavotest::LogCapture cap;
  QrProcessor qr;
  auto scene = SceneWithCode(640, 480, "again and again");
  auto frame = qrtest::Frame(640, 480, 0);
  ASSERT_TRUE(OfferUntilRecognised(cap, qr, *scene, frame.get()));
  const int passes = Count(cap, "QrProcessor::ThreadProc wait out");

  // Recognised and handed out: the frame is left alone and nothing is submitted.
  std::memcpy(frame->GetDataAddr(), scene->GetDataAddrReadOnly(), static_cast<size_t>(scene->GetSize()));
  EXPECT_FALSE(qr.Process(frame.get()));
  EXPECT_TRUE(SameBytes(*frame, *scene));
  EXPECT_EQ(qr.GetBitmapProcessd(), nullptr);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Count(cap, "QrProcessor::ThreadProc wait out"), passes);

  qr.ClearCachedBitmap();
  EXPECT_FALSE(qr.Process(frame.get()));  // submits again
  EXPECT_TRUE(WaitForCount(cap, "QrProcessor::ThreadProc wait out", passes + 1));
  ASSERT_TRUE(OfferUntilRecognised(cap, qr, *scene, frame.get()));
  EXPECT_FALSE(SameBytes(*frame, *scene));
}

TEST(QrProcessor, ResultOfAnotherSizeIsDroppedNotCopied) {
  tavotest::LogCapture cap;
  QrProcessor qr;
  auto scene = SceneWithCode(640, 480, "size check");
  auto frame = qrtest::Frame(640, 480, 0);
  std::memcpy(frame->GetDataAddr(), scene->GetDataAddrReadOnly(), static_cast<size_t>(scene->GetSize()));
  ASSERT_FALSE(qr.Process(frame.get()));
  // Logged while the worker publishes under the lock, so the result is there.
  ASSERT_TRUE(WaitForCount(cap, "QrProcessor::ThreadProc recgonized qr", 1));

  auto wider = qrtest::Frame(1920, 1080, 7);
  EXPECT_FALSE(qr.Process(wider.get()));
  EXPECT_TRUE(
      std::all_of(wider->GetDataAddr(), wider->GetDataAddr() + wider->GetSize(), [](uint8_t v) { return v == 7; }));
  // The result was consumed: the right size comes too late.
  EXPECT_FALSE(qr.Process(frame.get()));
  EXPECT_TRUE(SameBytes(*frame, *scene));
}

TEST(QrProcessor, FramesWithoutGreyPixelsAreRefused) {
  tavotest::LogCapture cap;
  QrProcessor qr;
  Bitmap empty(0, 0, ClrFmt_Gray);
  Bitmap no_width(0, 5, ClrFmt_Gray);
  Bitmap rgba(64, 64, ClrFmt_RGBA);
  std::fill(rgba.GetDataAddr(), rgba.GetDataAddr() + rgba.GetSize(), 9);
  EXPECT_FALSE(qr.Process(nullptr));
  EXPECT_FALSE(qr.Process(&empty));
  EXPECT_FALSE(qr.Process(&no_width));
  EXPECT_FALSE(qr.Process(&rgba));
  EXPECT_TRUE(std::all_of(rgba.GetDataAddr(), rgba.GetDataAddr() + rgba.GetSize(), [](uint8_t v) { return v == 9; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Count(cap, "QrProcessor::ThreadProc wait out"), 0);
  // Still idle: a proper frame is taken.
  auto frame = qrtest::Frame(64, 48, 100);
  EXPECT_FALSE(qr.Process(frame.get()));
  EXPECT_TRUE(WaitForCount(cap, "QrProcessor::ThreadProc recgonized none", 1));
}

// A frame whose working copy cannot be scaled (1 x 1200 would shrink to
// 0 x 1080) stays in the slot: a deterministic "in work" state.
TEST(QrProcessor, UnscalableFrameHoldsTheSlotUntilCleared) {
  tavotest::LogCapture cap;
  QrProcessor qr;
  auto thin = qrtest::Frame(1, 1200, 50);
  EXPECT_FALSE(qr.Process(thin.get()));
  ASSERT_TRUE(WaitForCount(cap, "QrProcessor::ThreadProc wait out", 1));
  ASSERT_TRUE(WaitForCount(cap, "QrProcessor::ThreadProc wait in", 2));  // back waiting

  auto frame = qrtest::Frame(1, 1200, 77);
  EXPECT_FALSE(qr.Process(frame.get()));
  EXPECT_TRUE(
      std::all_of(frame->GetDataAddr(), frame->GetDataAddr() + frame->GetSize(), [](uint8_t v) { return v == 77; }));
  EXPECT_EQ(qr.GetBitmapProcessd(), nullptr);
  // A frame offered directly on a full slot is taken and destroyed.
  qr.AddBitmapToProcess(new Bitmap(8, 8, ClrFmt_Gray));
  qr.AddBitmapToProcess(nullptr);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Count(cap, "QrProcessor::ThreadProc wait out"), 1);
  EXPECT_EQ(Count(cap, "QrProcessor::ThreadProc recgonized none"), 0);

  qr.ClearCachedBitmap();
  EXPECT_FALSE(qr.Process(frame.get()));
  EXPECT_TRUE(WaitForCount(cap, "QrProcessor::ThreadProc wait out", 2));
}

// A frame handed over directly may wrap the caller's memory: once the worker
// is done with it, later frames never land in that memory.
TEST(QrProcessor, HandedOverFrameMemoryIsNotReused) {
  tavotest::LogCapture cap;
  QrProcessor qr;
  std::vector<uint8_t> caller(640 * 480, 33);
  qr.AddBitmapToProcess(new Bitmap(640, 480, ClrFmt_Gray, caller.data()));
  ASSERT_TRUE(WaitForCount(cap, "QrProcessor::ThreadProc recgonized none", 1));
  auto frame = qrtest::Frame(640, 480, 99);
  for (int pass = 2; pass <= 3; ++pass) {
    EXPECT_FALSE(qr.Process(frame.get()));
    ASSERT_TRUE(WaitForCount(cap, "QrProcessor::ThreadProc recgonized none", pass));
  }
  EXPECT_TRUE(std::all_of(caller.begin(), caller.end(), [](uint8_t v) { return v == 33; }));
}

TEST(QrProcessor, ClearDuringWorkDropsTheStaleOutcome) {
  QrProcessor qr;
  auto scene = SceneWithCode(1920, 1080, "stale");
  auto blank = qrtest::Frame(1920, 1080, 90);
  auto frame = qrtest::Frame(1920, 1080, 0);
  tavotest::LogCapture cap;
  for (int round = 0; round < 5; ++round) {
    std::memcpy(frame->GetDataAddr(), scene->GetDataAddrReadOnly(), static_cast<size_t>(scene->GetSize()));
    ASSERT_FALSE(qr.Process(frame.get()));
    qr.ClearCachedBitmap();  // most likely while the worker scans the code
    const int none = Count(cap, "QrProcessor::ThreadProc recgonized none");
    // Blank frames go in after the clear; the code's outcome must never
    // show up on them. Each offer waits for the next pass to end.
    while (Count(cap, "QrProcessor::ThreadProc recgonized none") <= none) {
      std::memcpy(frame->GetDataAddr(), blank->GetDataAddrReadOnly(), static_cast<size_t>(blank->GetSize()));
      const int ended = PassesEnded(cap.Lines());
      ASSERT_FALSE(qr.Process(frame.get()));
      ASSERT_TRUE(SameBytes(*frame, *blank));
      ASSERT_TRUE(WaitForPassEnd(cap, ended));
    }
    ASSERT_EQ(qr.GetBitmapProcessd(), nullptr);
    qr.ClearCachedBitmap();
  }
}

TEST(QrProcessor, RecognitionPassLogsItsSteps) {
  tavotest::LogCapture cap;
  {
    QrProcessor qr;
    auto scene = SceneWithCode(640, 480, "log me");
    auto frame = qrtest::Frame(640, 480, 0);
    ASSERT_TRUE(OfferUntilRecognised(cap, qr, *scene, frame.get()));
    // Whether the worker is back in its wait before the destructor stops it
    // is up to the scheduler; waiting for it makes the tail of the log fixed.
    ASSERT_TRUE(cap.WaitUntil(
        [](const std::vector<tavotest::LogLine>& lines) {
          for (auto l = lines.rbegin(); l != lines.rend(); ++l)
            if (l->tag == kTag) return l->text == "QrProcessor::ThreadProc wait in";
          return false;
        },
        kPatience));
  }
  // Each step: the exact line, or (ending in a space) the prefix of a time line.
  const std::vector<std::string> pass = {
      "QrProcessor create",
      "QrProcessor::ThreadProc in",
      "QrProcessor::ThreadProc wait in",
      "QrProcessor::ThreadProc wait out",
      "QrProcessor::cross_filter, time = ",
      "QrProcessor::cross_filter, time = ",
      "QrProcessor::binaryzation, time = ",
      "our dec-enc success.",
      "QrProcessor::ThreadProc recgonized qr",
      "QrProcessor::ThreadProc wait in",
      "QrProcessor::ThreadProc wait out",
      "QrProcessor::ThreadProc out",
      "QrProcessor delete",
  };
  auto matches = [](const std::string& line, const std::string& step) {
    return step.back() == ' ' ? qrtest::IsTimeLine(line, step) : line == step;
  };
  std::vector<std::string> texts;
  for (const auto& l : cap.Lines()) {
    if (l.tag != kTag) continue;
    EXPECT_EQ(l.prio, ANDROID_LOG_INFO) << l.text;
    texts.push_back(l.text);
  }
  // The successful pass is the last one; earlier ones found nothing.
  size_t at = 0;
  for (const auto& t : texts)
    if (at < pass.size() && matches(t, pass[at])) ++at;
  EXPECT_EQ(at, pass.size());
  EXPECT_EQ(texts.back(), "QrProcessor delete");
  EXPECT_EQ(Count(cap, "QrProcessor::ThreadProc recgonized qr"), 1);
}

TEST(QrProcessor, LifecycleFinishInitAndDestruction) {
  tavotest::LogCapture cap;
  {
    QrProcessor qr;
    qr.Init();  // already running: no second worker
    ASSERT_TRUE(WaitForCount(cap, "QrProcessor::ThreadProc in", 1));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(Count(cap, "QrProcessor::ThreadProc in"), 1);

    qr.Finish();
    EXPECT_EQ(Count(cap, "QrProcessor::ThreadProc out"), 1);
    qr.Finish();
    auto frame = qrtest::Frame(64, 48, 100);
    EXPECT_FALSE(qr.Process(frame.get()));
    EXPECT_EQ(qr.GetBitmapProcessd(), nullptr);
    qr.ClearCachedBitmap();
    qr.AddBitmapToProcess(new Bitmap(4, 4, ClrFmt_Gray));  // taken and destroyed

    qr.Init();  // a finished processor can be started again
    EXPECT_FALSE(qr.Process(frame.get()));
    EXPECT_TRUE(WaitForCount(cap, "QrProcessor::ThreadProc recgonized none", 1));
    qr.Finish();
  }
  EXPECT_EQ(Count(cap, "QrProcessor create"), 1);
  EXPECT_EQ(Count(cap, "QrProcessor delete"), 1);
  EXPECT_EQ(Count(cap, "QrProcessor::ThreadProc in"), 2);
  EXPECT_EQ(Count(cap, "QrProcessor::ThreadProc out"), 2);
}

TEST(QrProcessor, FinishWaitsForAFrameInWork) {
  for (int i = 0; i < 5; ++i) {
    QrProcessor qr;
    auto scene = SceneWithCode(1920, 1080, "finish me");
    EXPECT_FALSE(qr.Process(scene.get()));
    qr.Finish();  // the frame in work is freed by the worker; nothing leaks
  }
}

// ZbarScan on its own, with binarised pictures made here.
class QrZbarScan : public ::testing::Test {
 protected:
  QrProcessor qr;
};

TEST_F(QrZbarScan, TooSmallTargetCountsAsRecognisedButStaysAsItWas) {
  tavotest::LogCapture cap;
  auto scan = qrtest::Frame(300, 200, 255);
  Place(scan.get(), qrtest::QrPicture("tiny", 4), 0, 0);
  Bitmap target(2, 9, ClrFmt_Gray);
  std::fill(target.GetDataAddr(), target.GetDataAddr() + target.GetSize(), 33);
  EXPECT_TRUE(qr.ZbarScan(scan.get(), &target));
  EXPECT_TRUE(
      std::all_of(target.GetDataAddr(), target.GetDataAddr() + target.GetSize(), [](uint8_t v) { return v == 33; }));
  EXPECT_EQ(Count(cap, "our dec-enc success."), 1);
}

TEST_F(QrZbarScan, TextThatCannotBeReencodedIsNotRecognised) {
  // 1000 Kanji in Shift-JIS decode to 3000 bytes of UTF-8, more than any QR
  // version holds at level L in 8-bit mode.
  std::string sjis;
  for (int i = 0; i < 1000; ++i) {
    const int c = 0x889F + i % 90;
    sjis.push_back(static_cast<char>(c >> 8));
    sjis.push_back(static_cast<char>(c & 0xff));
  }
  QRcode* code = QRcode_encodeString(sjis.c_str(), 0, QR_ECLEVEL_L, QR_MODE_KANJI, 1);
  ASSERT_NE(code, nullptr);
  const int n = code->width, scale = 3, side = (n + 8) * scale;
  auto scan = qrtest::Frame(side * 3 / 2 + 3, side, 255);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (code->data[y * n + x] & 1)
        for (int d = 0; d < scale * scale; ++d)
          scan->GetDataAddr()[static_cast<size_t>((y + 4) * scale + d / scale) * scan->GetWidth() + (x + 4) * scale +
                              d % scale] = 0;
  QRcode_free(code);

  tavotest::LogCapture cap;
  auto target = qrtest::Frame(640, 480, 44);
  EXPECT_FALSE(qr.ZbarScan(scan.get(), target.get()));
  EXPECT_TRUE(
      std::all_of(target->GetDataAddr(), target->GetDataAddr() + target->GetSize(), [](uint8_t v) { return v == 44; }));
  EXPECT_EQ(Count(cap, "our dec-enc success."), 0);
  // The picture itself is fine: zbar reads the 3000-byte text.
  const auto texts = qrtest::Decode(scan->GetDataAddr(), scan->GetWidth(), 0, 0, side, side);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].size(), 3000u);
}

TEST_F(QrZbarScan, OnlyTheLeftTwoThirdsAreScanned) {
  auto left = qrtest::Frame(600, 200, 255);
  auto right = qrtest::Frame(600, 200, 255);
  const qrtest::Picture p = qrtest::QrPicture("where", 4);
  Place(left.get(), p, 399 - p.side, 10);  // ends just inside column 400
  Place(right.get(), p, 401, 10);
  auto target = qrtest::Frame(90, 90, 1);
  EXPECT_FALSE(qr.ZbarScan(right.get(), target.get()));
  EXPECT_EQ(target->GetDataAddr()[0], 1);
  EXPECT_TRUE(qr.ZbarScan(left.get(), target.get()));
  EXPECT_EQ(target->GetDataAddr()[0], 128);
  EXPECT_EQ(qrtest::Decode(target->GetDataAddr(), 90, (90 - 42) / 2, 30, 30, 30, 8), std::vector<std::string>{"where"});
}

TEST_F(QrZbarScan, NullAndEmptyInputsAreNotRecognised) {
  auto target = qrtest::Frame(30, 30, 1);
  Bitmap empty(0, 0, ClrFmt_Gray);
  Bitmap rgba(30, 30, ClrFmt_RGBA);
  EXPECT_FALSE(qr.ZbarScan(nullptr, target.get()));
  EXPECT_FALSE(qr.ZbarScan(target.get(), nullptr));
  EXPECT_FALSE(qr.ZbarScan(&empty, target.get()));
  EXPECT_FALSE(qr.ZbarScan(&rgba, target.get()));
  auto one = qrtest::Frame(1, 1, 0);
  EXPECT_FALSE(qr.ZbarScan(one.get(), target.get()));
}

}  // namespace
