// Arbitrary small grey frames through the worker's steps: the cross filter,
// the binarisation and ZbarScan (drawing into a target of fuzzed size).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <liblog_capture.h>

#include "Bitmap.h"
#include "QrFilters.h"
#include "QrProcessor.h"

using TavoCamImgSDK::Bitmap;

namespace {

// One processor for the whole run: its worker only sleeps, ZbarScan is
// called on this thread.
TavoCamImgSDK::QrProcessor& Processor() {
  static TavoCamImgSDK::QrProcessor* qr = [] {
    liblog_set_stderr_enabled(0);
    return new TavoCamImgSDK::QrProcessor();
  }();
  return *qr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Header: frame width and height (0..255 each), target width and height.
  const int w = data[0];
  const int h = data[1];
  const int tw = data[2] % 64;
  const int th = data[3] % 64;
  data += 4;
  size -= 4;

  Bitmap frame(w, h, ClrFmt_Gray);
  const size_t bytes = static_cast<size_t>(w) * h;
  uint8_t* px = frame.GetDataAddr();
  if (px != nullptr) {
    // Pixels repeat the remaining input (or stay 0 without any).
    for (size_t i = 0; i < bytes; ++i) px[i] = size ? data[i % size] : 0;
  }
  Bitmap target(tw, th, ClrFmt_Gray);
  if (target.GetDataAddr() != nullptr) std::memset(target.GetDataAddr(), 7, static_cast<size_t>(target.GetSize()));

  // Raw frames first (already black and white inputs reach the decoder
  // unchanged), then the worker's own preparation.
  Processor().ZbarScan(&frame, &target);
  TavoCamImgSDK::cross_filter(&frame);
  TavoCamImgSDK::cross_filter(&frame);
  TavoCamImgSDK::Binarise(&frame);
  Processor().ZbarScan(&frame, &target);
  return 0;
}
