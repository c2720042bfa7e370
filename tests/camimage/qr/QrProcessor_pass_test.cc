// What the worker tells of its passes: GetLastPass and WaitForPass.
#include <gtest/gtest.h>
#include <liblog_capture.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Bitmap.h"
#include "QrProcessor.h"
#include "log_capture.h"
#include "qr_test_util.h"

namespace {

using TavoCamImgSDK::Bitmap;
using TavoCamImgSDK::CodePoint;
using TavoCamImgSDK::QrPassResult;
using TavoCamImgSDK::QrProcessor;
using namespace std::chrono_literals;

constexpr int32_t kPatienceMs = 30000;  // generous: sanitizer builds are slow

// The additions live behind the one pointer the class always had.
static_assert(sizeof(QrProcessor) == sizeof(void*), "QrProcessor keeps its size");
static_assert(std::is_trivially_copyable<QrPassResult>::value && std::is_standard_layout<QrPassResult>::value,
              "a plain record");

// The picture turned by 180 degrees.
qrtest::Picture Turned(const qrtest::Picture& p) {
  qrtest::Picture t = p;
  std::reverse(t.pixels.begin(), t.pixels.end());
  return t;
}

struct Placed {
  int w, h;
  std::string symbology, text;
  bool turned;  // the code upside down
  int module;  // pixels per module in the frame
  int x, y;  // top-left of the code itself (quiet zone excluded)
};
void PrintTo(const Placed& c, std::ostream* os) { *os << c.w << "x" << c.h << " " << c.symbology; }

// A frame of mid-grey with the code in it; `box` receives the code's outline
// (left, top, right, bottom; edges between pixels).
std::unique_ptr<Bitmap> FrameWith(const Placed& c, int box[4]) {
  auto frame = qrtest::Frame(c.w, c.h, 160);
  constexpr int kQuiet = 4;
  if (c.symbology == "EAN-13") {
    const std::vector<int> bars = qrtest::Ean13Modules(c.text);
    const int height = 60 * c.module;
    for (int y = c.y; y < c.y + height; ++y) {
      uint8_t* row = frame->GetDataAddr() + static_cast<size_t>(y) * c.w;
      std::fill(row + c.x - 11 * c.module, row + c.x + (95 + 11) * c.module, 255);
      for (size_t m = 0; m < bars.size(); ++m)
        if (bars[m]) std::fill_n(row + c.x + static_cast<int>(m) * c.module, c.module, 0);
    }
    box[0] = c.x, box[1] = c.y, box[2] = c.x + 95 * c.module, box[3] = c.y + height;
    return frame;
  }
  qrtest::Picture p = qrtest::BytePicture(c.text, c.module, kQuiet);
  if (c.turned) p = Turned(p);
  Place(frame.get(), p, c.x - kQuiet * c.module, c.y - kQuiet * c.module);
  const int side = p.side - 2 * kQuiet * c.module;
  box[0] = c.x, box[1] = c.y, box[2] = c.x + side, box[3] = c.y + side;
  return frame;
}

class WorkerReports : public ::testing::TestWithParam<Placed> {};

TEST_P(WorkerReports, SymbologyTextAndPlaceInFrameCoordinates) {
  const Placed& c = GetParam();
  int box[4];
  auto frame = FrameWith(c, box);
  QrProcessor qr;
  ASSERT_FALSE(qr.Process(frame.get()));
  QrPassResult r;
  ASSERT_TRUE(qr.WaitForPass(kPatienceMs, &r));
  EXPECT_EQ(r.nPass, 1u);
  ASSERT_EQ(r.nOutcome, TavoCamImgSDK::QrPass_Recognized);
  EXPECT_STREQ(r.szSymbology, c.symbology.c_str());
  ASSERT_NE(r.pText, nullptr);
  EXPECT_EQ(std::string(r.pText, static_cast<size_t>(r.nTextLength)), c.text);
  EXPECT_EQ(r.pText[r.nTextLength], '\0');
  EXPECT_EQ(r.nFrameWidth, c.w);
  EXPECT_EQ(r.nFrameHeight, c.h);
  EXPECT_EQ(std::max(r.nWorkWidth, r.nWorkHeight), 1080);

  // Within two working pixels, in frame pixels rounded up.
  const int tolerance = (2 * std::max(c.w, c.h) + 1079) / 1080;
  // Expected corners: top-left, top-right, bottom-right, bottom-left of the
  // code as it reads, which for a turned code starts at the frame's lower right.
  CodePoint want[4] = {{box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}};
  if (c.turned) std::rotate(want, want + 2, want + 4);
  if (c.symbology == "EAN-13") {
    // A box within the bars, over most of their height, starting at the
    // first bar or ending at the last.
    for (int i = 0; i < 4; ++i) {
      EXPECT_GE(r.corners[i].x, box[0] - tolerance) << "corner " << i;
      EXPECT_LE(r.corners[i].x, box[2] + tolerance) << "corner " << i;
      EXPECT_GE(r.corners[i].y, box[1] - tolerance) << "corner " << i;
      EXPECT_LE(r.corners[i].y, box[3] + tolerance) << "corner " << i;
    }
    EXPECT_EQ(r.corners[0].x, r.corners[3].x);
    EXPECT_EQ(r.corners[0].y, r.corners[1].y);
    EXPECT_EQ(r.corners[1].x, r.corners[2].x);
    EXPECT_EQ(r.corners[2].y, r.corners[3].y);
    EXPECT_TRUE(std::abs(r.corners[0].x - box[0]) <= tolerance || std::abs(r.corners[1].x - box[2]) <= tolerance);
    EXPECT_GE(r.corners[2].y - r.corners[1].y, (box[3] - box[1]) * 3 / 4);
  } else {
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(r.corners[i].x, want[i].x, tolerance) << "corner " << i;
      EXPECT_NEAR(r.corners[i].y, want[i].y, tolerance) << "corner " << i;
    }
  }

  // Published with the slot's outcome: the next offer gets the frame at once.
  auto again = qrtest::Frame(c.w, c.h, 0);
  EXPECT_TRUE(qr.Process(again.get()));
  EXPECT_FALSE(qr.GetLastPass(&r));  // already told
  EXPECT_EQ(r.nPass, 1u);
  EXPECT_STREQ(r.szSymbology, c.symbology.c_str());
}

INSTANTIATE_TEST_SUITE_P(Codes, WorkerReports,
                         ::testing::Values(Placed{1920, 1080, "QR-Code", "HELLO tavo 123", false, 8, 200, 300},
                                           Placed{1920, 1080, "QR-Code", "upside down", true, 9, 331, 417},
                                           Placed{640, 480, "QR-Code", "small frame", false, 5, 37, 101},
                                           Placed{1080, 1920, "QR-Code", std::string("NUL\0inside", 10), false, 8, 90,
                                                  1200},
                                           Placed{1920, 1080, "EAN-13", "4006381333931", false, 5, 160, 400}));

TEST(WorkerPasses, NothingFoundTellsTheSizesOnly) {
  QrProcessor qr;
  QrPassResult r;
  EXPECT_FALSE(qr.GetLastPass(&r));
  EXPECT_EQ(r.nPass, 0u);
  EXPECT_EQ(r.nOutcome, TavoCamImgSDK::QrPass_None);

  auto blank = qrtest::Frame(1920, 1080, 90);
  for (uint32_t pass = 1; pass <= 2; ++pass) {
    ASSERT_FALSE(qr.Process(blank.get()));  // an idle slot again each time
    ASSERT_TRUE(qr.WaitForPass(kPatienceMs, &r));
    EXPECT_EQ(r.nPass, pass);
    EXPECT_EQ(r.nOutcome, TavoCamImgSDK::QrPass_NothingFound);
    EXPECT_EQ(r.nFrameWidth, 1920);
    EXPECT_EQ(r.nFrameHeight, 1080);
    EXPECT_EQ(r.nWorkWidth, 1080);
    EXPECT_EQ(r.nWorkHeight, 607);
    EXPECT_STREQ(r.szSymbology, "");
    EXPECT_EQ(r.pText, nullptr);
    EXPECT_EQ(r.nTextLength, 0);
    EXPECT_EQ(r.corners[0].x, 0);
    EXPECT_EQ(r.corners[2].y, 0);
  }
}

// A frame that cannot be brought to 1080 (1 x 1200 would shrink to 0 x 1080)
// ends its pass at once and holds the slot: no further pass until a clear.
TEST(WorkerPasses, UnscalableFrameEndsAPassAndHoldsTheSlot) {
  QrProcessor qr;
  auto thin = qrtest::Frame(1, 1200, 50);
  ASSERT_FALSE(qr.Process(thin.get()));
  QrPassResult r;
  ASSERT_TRUE(qr.WaitForPass(kPatienceMs, &r));
  EXPECT_EQ(r.nOutcome, TavoCamImgSDK::QrPass_Unscalable);
  EXPECT_EQ(r.nFrameWidth, 1);
  EXPECT_EQ(r.nFrameHeight, 1200);
  EXPECT_EQ(r.nWorkWidth, 0);
  EXPECT_EQ(r.nWorkHeight, 0);
  EXPECT_EQ(r.pText, nullptr);

  EXPECT_FALSE(qr.Process(thin.get()));  // still submitted: nothing new goes in
  EXPECT_FALSE(qr.WaitForPass(50, &r));
  EXPECT_EQ(r.nPass, 1u);
  EXPECT_EQ(r.nOutcome, TavoCamImgSDK::QrPass_Unscalable);

  qr.ClearCachedBitmap();
  auto frame = qrtest::Frame(64, 48, 100);
  ASSERT_FALSE(qr.Process(frame.get()));
  ASSERT_TRUE(qr.WaitForPass(kPatienceMs, &r));
  EXPECT_EQ(r.nPass, 2u);
  EXPECT_EQ(r.nOutcome, TavoCamImgSDK::QrPass_NothingFound);
}

TEST(WorkerPasses, WaitEndsAfterTheTimeoutWhenNoPassEnds) {
  QrProcessor qr;
  QrPassResult r;
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(qr.WaitForPass(120, &r));
  EXPECT_GE(std::chrono::steady_clock::now() - began, 120ms);
  EXPECT_EQ(r.nPass, 0u);
  EXPECT_EQ(r.nOutcome, TavoCamImgSDK::QrPass_None);
  EXPECT_FALSE(qr.WaitForPass(0, &r));
  EXPECT_FALSE(qr.WaitForPass(-5, &r));
  EXPECT_FALSE(qr.WaitForPass(kPatienceMs, nullptr));
  EXPECT_FALSE(qr.GetLastPass(nullptr));

  qr.Finish();
  r.nPass = 77;
  EXPECT_FALSE(qr.WaitForPass(kPatienceMs, &r));
  EXPECT_EQ(r.nPass, 77u);  // nothing filled
}

// A pass that ended while nobody waited is told by the next call at once.
TEST(WorkerPasses, PassEndedBeforeTheWaitIsNotLost) {
  tavotest::LogCapture cap;
  QrProcessor qr;
  auto blank = qrtest::Frame(320, 240, 90);
  ASSERT_FALSE(qr.Process(blank.get()));
  ASSERT_TRUE(cap.WaitUntil(
      [](const std::vector<tavotest::LogLine>& lines) {
        for (const auto& l : lines)
          if (l.text == "QrProcessor::ThreadProc recgonized none") return true;
        return false;
      },
      std::chrono::milliseconds(kPatienceMs)));
  QrPassResult r;
  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(qr.WaitForPass(kPatienceMs, &r));
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(kPatienceMs));
  EXPECT_EQ(r.nOutcome, TavoCamImgSDK::QrPass_NothingFound);
}

// Holds the worker inside its pass, at its first cross_filter line, until
// released: the frame is then the worker's, whatever the scheduler does.
class PassGate {
 public:
  PassGate() { liblog_set_sink(&PassGate::Sink, this); }
  ~PassGate() {
    Release();
    liblog_set_sink(nullptr, nullptr);
  }
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [this] { return held_; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  static void Sink(int, const char*, const char* msg, void* ctx) {
    auto* self = static_cast<PassGate*>(ctx);
    if (std::strncmp(msg, "QrProcessor::cross_filter", 25) != 0) return;
    std::unique_lock<std::mutex> lock(self->mutex_);
    if (self->held_) return;
    self->held_ = true;
    self->changed_.notify_all();
    self->changed_.wait(lock, [self] { return self->released_; });
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, released_ = false;
};

TEST(WorkerPasses, ClearDuringThePassDropsItsOutcome) {
  Placed c{640, 480, "QR-Code", "cleared", false, 6, 40, 100};
  int box[4];
  auto scene = FrameWith(c, box);
  auto frame = qrtest::Frame(640, 480, 0);
  std::memcpy(frame->GetDataAddr(), scene->GetDataAddrReadOnly(), static_cast<size_t>(scene->GetSize()));
  QrProcessor qr;
  QrPassResult r;
  {
    PassGate gate;
    ASSERT_FALSE(qr.Process(frame.get()));
    ASSERT_TRUE(gate.WaitHeld());
    qr.ClearCachedBitmap();
    // Taken by the idle slot; worked on once the dropped pass is over.
    ASSERT_FALSE(qr.Process(frame.get()));
    EXPECT_FALSE(qr.GetLastPass(&r));
    gate.Release();
    ASSERT_TRUE(qr.WaitForPass(kPatienceMs, &r));
  }
  EXPECT_EQ(r.nPass, 1u);
  EXPECT_EQ(r.nOutcome, TavoCamImgSDK::QrPass_Cleared);
  EXPECT_STREQ(r.szSymbology, "");
  EXPECT_EQ(r.pText, nullptr);
  EXPECT_EQ(r.nFrameWidth, 640);
  EXPECT_EQ(r.nWorkWidth, 1080);

  // The second frame's own pass, then its result.
  ASSERT_TRUE(qr.WaitForPass(kPatienceMs, &r));
  EXPECT_EQ(r.nPass, 2u);
  EXPECT_EQ(r.nOutcome, TavoCamImgSDK::QrPass_Recognized);
  EXPECT_EQ(std::string(r.pText), "cleared");
  EXPECT_TRUE(qr.Process(frame.get()));
}

// The one other thread the waits may run on, beside the caller's Process.
TEST(WorkerPasses, AnotherThreadWaitsWhileTheCallerOffersFrames) {
  Placed c{1280, 720, "QR-Code", "told on another thread", false, 6, 100, 200};
  int box[4];
  auto scene = FrameWith(c, box);
  auto frame = qrtest::Frame(1280, 720, 0);
  QrProcessor qr;
  std::string told;
  std::thread waiter([&] {
    QrPassResult r{};
    while (qr.WaitForPass(kPatienceMs, &r) && r.nOutcome != TavoCamImgSDK::QrPass_Recognized) {
    }
    if (r.nOutcome == TavoCamImgSDK::QrPass_Recognized) told.assign(r.pText, static_cast<size_t>(r.nTextLength));
  });
  bool handed_back = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!handed_back && std::chrono::steady_clock::now() < deadline) {
    std::memcpy(frame->GetDataAddr(), scene->GetDataAddrReadOnly(), static_cast<size_t>(scene->GetSize()));
    handed_back = qr.Process(frame.get());
    std::this_thread::sleep_for(1ms);
  }
  waiter.join();
  EXPECT_TRUE(handed_back);
  EXPECT_EQ(told, "told on another thread");
}

}  // namespace
