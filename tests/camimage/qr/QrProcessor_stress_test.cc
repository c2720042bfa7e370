// Random interleavings of the caller-side operations with the worker's passes:
// run under ThreadSanitizer for races and deadlocks, under ASan for leaks.
#include "QrProcessor.h"

#include <gtest/gtest.h>
#include <liblog_capture.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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
constexpr int kRounds = 3000;
#endif

// Operations per test; a soak (scripts/qr-soak.sh) sets TAVO_QR_STRESS_ROUNDS
// and TAVO_QR_STRESS_SEED.
int Rounds() {
  const char* env = std::getenv("TAVO_QR_STRESS_ROUNDS");
  const long n = env ? std::strtol(env, nullptr, 10) : 0;
  return n > 0 && n < (1L << 30) ? static_cast<int>(n) : kRounds;
}
unsigned Seed(unsigned base) {
  const char* env = std::getenv("TAVO_QR_STRESS_SEED");
  return base + (env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : 0u);
}

// The worker always scales to 1080 pixels on the longer side, so a pass
// over an ordinary frame is slow under the sanitizers; most frames here are
// strips that stay small, so that thousands of passes interleave with the
// caller, and ordinary frames (one with a code) come now and then.
struct Scenes {
  std::vector<std::unique_ptr<Bitmap>> heavy;
  std::vector<std::unique_ptr<Bitmap>> light;
  Scenes() {
    std::mt19937 rng(1);
    auto code = qrtest::Frame(320, 240, 150);
    qrtest::Place(code.get(), qrtest::QrPicture("stress", 3), 2, 40);
    heavy.push_back(std::move(code));
    heavy.push_back(Noise(96, 72, rng));
    heavy.push_back(qrtest::Frame(2, 2, 200));
    light.push_back(qrtest::Frame(1, 1200, 40));  // cannot be scaled: holds the slot
    light.push_back(qrtest::Frame(0, 0, 0));  // refused
    for (const auto& wh : {std::make_pair(1080, 3), std::make_pair(1, 1080), std::make_pair(720, 2),
                           std::make_pair(1080, 4), std::make_pair(3, 1080)})
      light.push_back(Noise(wh.first, wh.second, rng));
  }
  const Bitmap& Pick(std::mt19937& rng) const {
    if (rng() % 16 == 0) return *heavy[rng() % heavy.size()];
    return *light[rng() % light.size()];
  }
  static std::unique_ptr<Bitmap> Noise(int w, int h, std::mt19937& rng) {
    auto b = qrtest::Frame(w, h, 0);
    for (int i = 0; i < b->GetSize(); ++i) b->GetDataAddr()[i] = static_cast<uint8_t>(rng());
    return b;
  }
};

// One caller driving one processor through random operations.
void Drive(unsigned seed, int rounds, const Scenes& scenes) {
  std::mt19937 rng(Seed(seed));
  auto qr = std::make_unique<QrProcessor>();
  for (int i = 0; i < rounds; ++i) {
    const Bitmap& scene = scenes.Pick(rng);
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
      case 2: qr->ClearCachedBitmap(); break;
      case 3: delete qr->GetBitmapProcessd(); break;
      case 4:
        qr->Finish();
        if (rng() % 2) qr->Init();
        break;
      case 5:
        qr.reset();
        qr = std::make_unique<QrProcessor>();
        break;
      case 6: qr->Init(); break;
      case 7: {
        // Defined pixels: the worker reads them all (and Valgrind watches).
        auto* added = new Bitmap(scene.GetWidth(), scene.GetHeight(), ClrFmt_Gray);
        if (added->GetDataAddr()) std::memset(added->GetDataAddr(), 0, static_cast<size_t>(added->GetSize()));
        qr->AddBitmapToProcess(added);
        break;
      }
    }
    if (rng() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
  }
  if (rng() % 2) qr->Finish();
  std::printf("caller %u: %d operations\n", seed, rounds);
}

class QrStress : public ::testing::Test {
 protected:
  void SetUp() override { liblog_set_stderr_enabled(0); }
  void TearDown() override { liblog_set_stderr_enabled(1); }
  Scenes scenes;
};

TEST_F(QrStress, OneCallerRandomOperations) { Drive(2024, Rounds(), scenes); }

// Separate processors on separate caller threads share the libraries' global
// state (scanner and encoder) through their workers.
TEST_F(QrStress, TwoCallersWithTheirOwnProcessors) {
  std::thread a(Drive, 11u, Rounds() / 2, std::cref(scenes));
  std::thread b(Drive, 12u, Rounds() / 2, std::cref(scenes));
  a.join();
  b.join();
}

}  // namespace
