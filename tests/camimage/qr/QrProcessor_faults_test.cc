// The QR worker when memory runs out on its thread, when zbar cannot create
// its objects, and with a payload that holds a NUL byte. This binary replaces
// the global operator new and zbar's create calls so that they can be made to
// fail on the worker thread only.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <qrencode.h>
#include <zbar.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Bitmap.h"
#include "QrProcessor.h"
#include "log_capture.h"
#include "qr_test_util.h"

namespace {

// The test's own thread; failures are only ever injected on other threads.
const std::thread::id g_test_thread = std::this_thread::get_id();
// One operator new of at least this many bytes off the test thread is refused.
std::atomic<size_t> g_refuse_from{0};
std::atomic<int> g_refused{0};
// zbar's create calls return null off the test thread while set.
std::atomic<bool> g_zbar_null{false};
std::atomic<int> g_zbar_nulls{0};

void* Allocate(size_t n) {
  size_t from = g_refuse_from.load();
  if (from != 0 && n >= from && std::this_thread::get_id() != g_test_thread &&
      g_refuse_from.compare_exchange_strong(from, 0)) {
    g_refused.fetch_add(1);
    throw std::bad_alloc();
  }
  void* p = std::malloc(n ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

bool ZbarRefused() {
  if (!g_zbar_null.load() || std::this_thread::get_id() == g_test_thread) return false;
  g_zbar_nulls.fetch_add(1);
  return true;
}

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

extern "C" __attribute__((visibility("default"))) zbar::zbar_image_scanner_t* zbar_image_scanner_create() {
  static const auto real = Next<zbar::zbar_image_scanner_t* (*)()>("zbar_image_scanner_create");
  return ZbarRefused() ? nullptr : real();
}

extern "C" __attribute__((visibility("default"))) zbar::zbar_image_t* zbar_image_create() {
  static const auto real = Next<zbar::zbar_image_t* (*)()>("zbar_image_create");
  return ZbarRefused() ? nullptr : real();
}

namespace TavoCamImgSDK {
namespace {

using namespace std::chrono_literals;

const char kNone[] = "QrProcessor::ThreadProc recgonized none";
const char kFound[] = "QrProcessor::ThreadProc recgonized qr";

// Waits until the worker has logged `text` `count` times.
bool WaitForCount(const tavotest::LogCapture& cap, const std::string& text, size_t count) {
  return cap.WaitUntil(
      [&](const std::vector<tavotest::LogLine>& lines) {
        size_t n = 0;
        for (const auto& l : lines) n += l.tag == "QXdebugMsg" && l.text == text;
        return n >= count;
      },
      60s);
}

// A w x h white frame with the code picture in its left third.
std::unique_ptr<Bitmap> FrameWith(const qrtest::Picture& code, int w, int h) {
  auto frame = qrtest::Frame(w, h, 255);
  qrtest::Place(frame.get(), code, 40, (h - code.side) / 2);
  return frame;
}

class QrWorkerFaultsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    g_refuse_from.store(0);
    g_zbar_null.store(false);
  }
  tavotest::LogCapture cap;
};

TEST_F(QrWorkerFaultsTest, OutOfMemoryOnTheWorkerRecognisesNothingAndTheNextFrameIsTaken) {
  auto frame = FrameWith(qrtest::QrPicture("ROOM 12", 12), 1920, 1080);
  QrProcessor qr;
  // The working copy of a 1080p frame (1080 x 607) is refused; the copy the
  // caller's Process makes is on the test thread and is not.
  g_refuse_from.store(600000);
  EXPECT_FALSE(qr.Process(frame.get()));
  ASSERT_TRUE(WaitForCount(cap, kNone, 1));
  EXPECT_EQ(g_refused.load(), 1);

  // The slot is idle again: the next frame is taken and its code found.
  EXPECT_FALSE(qr.Process(frame.get()));
  ASSERT_TRUE(WaitForCount(cap, kFound, 1));
  EXPECT_TRUE(qr.Process(frame.get()));
}

TEST_F(QrWorkerFaultsTest, ZbarWithoutMemoryRecognisesNothing) {
  auto frame = FrameWith(qrtest::QrPicture("ROOM 12", 8), 640, 480);
  QrProcessor qr;
  g_zbar_null.store(true);
  EXPECT_FALSE(qr.Process(frame.get()));
  ASSERT_TRUE(WaitForCount(cap, kNone, 1));
  EXPECT_GT(g_zbar_nulls.load(), 0);
  g_zbar_null.store(false);

  EXPECT_FALSE(qr.Process(frame.get()));
  ASSERT_TRUE(WaitForCount(cap, kFound, 1));
  EXPECT_TRUE(qr.Process(frame.get()));
}

// The code drawn back holds the bytes that were read, NUL and all.
TEST_F(QrWorkerFaultsTest, PayloadWithANulIsDrawnWithAllItsBytes) {
  const std::string payload("TICKET\0SEAT42", 13);
  const qrtest::Picture code = qrtest::BytePicture(payload, 8);
  auto frame = FrameWith(code, 640, 480);
  ASSERT_EQ(qrtest::Decode(frame->GetDataAddrReadOnly(), 640, 40, (480 - code.side) / 2, code.side, code.side),
            std::vector<std::string>{payload});
  QrProcessor qr;
  EXPECT_FALSE(qr.Process(frame.get()));
  ASSERT_TRUE(WaitForCount(cap, kFound, 1));
  ASSERT_TRUE(qr.Process(frame.get()));
  // A 160 x 160 code, 0.2 of its side left of the centre, vertically centred.
  EXPECT_EQ(qrtest::Decode(frame->GetDataAddrReadOnly(), 640, (640 - 224) / 2, (480 - 160) / 2, 160, 160, 40),
            std::vector<std::string>{payload});
}

// Text without a NUL is drawn as before: as a string, digits in the
// encoder's numeric mode (as bytes the code would be larger).
TEST_F(QrWorkerFaultsTest, TextIsDrawnAsAString) {
  auto frame = FrameWith(qrtest::QrPicture("SEAT 4242424242424242424242", 8), 640, 480);
  QrProcessor qr;
  EXPECT_FALSE(qr.Process(frame.get()));
  ASSERT_TRUE(WaitForCount(cap, kFound, 1));
  ASSERT_TRUE(qr.Process(frame.get()));
  QRcode* code = QRcode_encodeString("SEAT 4242424242424242424242", 0, QR_ECLEVEL_L, QR_MODE_8, 1);
  ASSERT_NE(code, nullptr);
  const int n = code->width;
  // Module (0, 0) .. (n-1, n-1) sampled at the centre of each drawn module.
  const int x0 = (640 - 224) / 2;
  const int y0 = (480 - 160) / 2;
  int wrong = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int px = x0 + (2 * x + 1) * 160 / (2 * n);
      const int py = y0 + (2 * y + 1) * 160 / (2 * n);
      const uint8_t want = (code->data[y * n + x] & 1) ? 0 : 255;
      wrong += frame->GetDataAddrReadOnly()[static_cast<size_t>(py) * 640 + px] != want;
    }
  QRcode_free(code);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace TavoCamImgSDK
