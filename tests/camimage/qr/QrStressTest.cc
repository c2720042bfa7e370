// Random interleavings of the caller-side operations with the worker's passes:
// run under ThreadSanitizer for races and deadlocks, under ASan for leaks.
#include "QrProcessor.h"

#include <gtest/gtest.h>
#include <liblog_capture.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Bitmap.h"
#include "qr_test_util.h"

namespace {

using TavoCamImgSDK::Bitmap;
using TavoCamImgSDK::QrProcessor;

#ifdef TAVO_SMALL_TESTS
constexpr int kRounds = 300;
#else
constexpr int kRounds = 2500;
#endif

struct Scenes {
  std::vector<std::unique_ptr<Bitmap>> all;
  Scenes() {
    auto code = qrtest::Frame(320, 240, 150);
    const qrtest::Picture p = qrtest::QrPicture("stress", 3);
    qrtest::Place(code.get(), p, 2, 40);
    all.push_back(std::move(code));
    auto noise = qrtest::Frame(96, 72, 0);
    std::mt19937 rng(1);
    for (int i = 0; i < noise->GetSize(); ++i) noise->GetDataAddr()[i] = static_cast<uint8_t>(rng());
    all.push_back(std::move(noise));
    all.push_back(qrtest::Frame(1, 1200, 40));  // cannot be scaled: holds the slot
    all.push_back(qrtest::Frame(2, 2, 200));
    all.push_back(qrtest::Frame(0, 0, 0));
  }
};

// One caller driving one processor through random operations.
void Drive(unsigned seed, int rounds, const Scenes& scenes) {
  std::mt19937 rng(seed);
  auto qr = std::make_unique<QrProcessor>();
  for (int i = 0; i < rounds; ++i) {
    const Bitmap& scene = *scenes.all[rng() % scenes.all.size()];
    switch (rng() % 20) {
      default: {
        Bitmap frame(scene.GetWidth(), scene.GetHeight(), ClrFmt_Gray);
        if (scene.GetSize() > 0)
          std::memcpy(frame.GetDataAddr(), scene.GetDataAddrReadOnly(), static_cast<size_t>(scene.GetSize()));
        if (qr->Process(&frame)) {
          // Only the code scene is ever recognised; its answer sits on 128.
          EXPECT_EQ(frame.GetWidth(), 320);
          EXPECT_EQ(frame.GetDataAddr()[0], 128);
        }
        break;
      }
      case 0:
      case 1:
      case 2:
        qr->ClearCachedBitmap();
        break;
      case 3:
        delete qr->GetBitmapProcessd();
        break;
      case 4:
        qr->Finish();
        if (rng() % 2) qr->Init();
        break;
      case 5:
        qr.reset();
        qr = std::make_unique<QrProcessor>();
        break;
      case 6:
        qr->Init();
        break;
      case 7:
        qr->AddBitmapToProcess(new Bitmap(scene.GetWidth(), scene.GetHeight(), ClrFmt_Gray));
        break;
    }
    if (rng() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
  }
  if (rng() % 2) qr->Finish();
}

class QrStress : public ::testing::Test {
 protected:
  void SetUp() override { liblog_set_stderr_enabled(0); }
  void TearDown() override { liblog_set_stderr_enabled(1); }
  Scenes scenes;
};

TEST_F(QrStress, OneCallerRandomOperations) {
  Drive(2024, kRounds, scenes);
}

// Separate processors on separate caller threads share the libraries' global
// state (scanner and encoder) through their workers.
TEST_F(QrStress, TwoCallersWithTheirOwnProcessors) {
  std::thread a(Drive, 11u, kRounds / 2, std::cref(scenes));
  std::thread b(Drive, 12u, kRounds / 2, std::cref(scenes));
  a.join();
  b.join();
}

}  // namespace
