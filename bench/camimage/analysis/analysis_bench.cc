// Each BM_* row has a BM_Peer_OpenCV_* peer doing the same work on the same input,
// and the per-pixel passes over a 12 MP picture also a memcpy of the same
// bytes (the memory's own speed); compare them as ratios within one run.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <liblog_capture.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "BlurDetector.h"
#include "BrightnessTuner.h"
#include "MotionDetectFeature.h"
#include "ratio_table.h"

using TavoCamImgSDK::Bitmap;
using TavoCamImgSDK::BlurDetector;
using TavoCamImgSDK::BrightnessTuner;
using TavoCamImgSDK::MotionDetectFeature;

namespace {

// Blocky texture with noise: enough edges that the Sobel threshold is crossed
// in places and not everywhere.
std::vector<uint8_t> Scene(int w, int h, int channels) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * channels);
  // The seed is fixed, so two calls with the same arguments give identical pixels; a benchmark and
  // its peer each build their own copy and still work on the same picture.
  uint32_t s = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      // Each 16 x 16 tile has one flat level, wrapped into 40..199. Tile (1, 1) gives 37 + 91 =
      // 128, so 168; tile (2, 1) gives 74 + 91 = 165, which wraps to 5, so 45. Such jumps between
      // neighbouring tiles make the strong edges.
      const int base = ((x / 16) * 37 + (y / 16) * 91) % 160 + 40;
      for (int c = 0; c < channels; ++c) {
        // The generator steps once per pixel and each channel takes its noise from a different
        // shift of the same value. Noise is at most 23, so the sum peaks at 222 and the cast to 8
        // bits never wraps. With four channels the alpha byte is textured too.
        px[(static_cast<size_t>(y) * w + x) * channels + c] = static_cast<uint8_t>(base + ((s >> (24 + c)) % 24));
      }
    }
  }
  return px;
}

constexpr int kW = 640, kH = 480;
constexpr int kBigW = 4000, kBigH = 3000;

// Laplacian (4-neighbour), absolute value, mean of each of the 2 x 2 cells.
void OpenCvBlur(const cv::Mat& src, cv::Mat& lap, cv::Mat& abs8, double out[4]) {
  // The result needs a signed 16-bit type: four neighbours less four times the centre spans
  // -1020..1020, and an 8-bit output would clip the negative half to 0 before the absolute value
  // is taken.
  cv::Laplacian(src, lap, CV_16S, 1);
  // This saturates as well as taking the absolute value, so a response of -1020 counts as 255 in
  // the means below.
  cv::convertScaleAbs(lap, abs8);
  // Halves round down, so an odd width or height would leave its last column or row out of all
  // four cells. At 640 x 480 the cells are 320 x 240 and cover everything.
  const int cw = src.cols / 2, ch = src.rows / 2;
  // Cells go into out row by row, so out[2] is bottom left. Taking abs8 by rectangle makes a view,
  // not a copy, and index 0 is the only channel a grey picture has.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) out[r * 2 + c] = cv::mean(abs8(cv::Rect(c * cw, r * ch, cw, ch)))[0];
}

void BM_BlurDetect_640x480(benchmark::State& state) {
  auto px = Scene(kW, kH, 1);
  Bitmap b(kW, kH, ClrFmt_Gray, px.data());
  // The detector lives across all iterations, so building it is not timed, and whatever it keeps
  // between calls carries over.
  BlurDetector d;
  for (auto _ : state) {
    d.Detect(&b);
    benchmark::DoNotOptimize(d.GetSubRectLaplaceAveVal()[0]);
  }
}
BENCHMARK(BM_BlurDetect_640x480);

void BM_Peer_OpenCV_BlurDetect_640x480(benchmark::State& state) {
  auto px = Scene(kW, kH, 1);
  // The Mat is only a header over px, which must outlive it. lap and abs8 stay outside the loop so
  // that OpenCV allocates them in the first iteration and reuses them afterwards, as size and type
  // do not change.
  cv::Mat src(kH, kW, CV_8UC1, px.data()), lap, abs8;
  double out[4];
  for (auto _ : state) {
    OpenCvBlur(src, lap, abs8, out);
    benchmark::DoNotOptimize(out[0]);
  }
}
BENCHMARK(BM_Peer_OpenCV_BlurDetect_640x480);

void BM_MotionDetect_640x480(benchmark::State& state) {
  auto px = Scene(kW, kH, 1);
  Bitmap b(kW, kH, ClrFmt_Gray, px.data());
  MotionDetectFeature f;
  for (auto _ : state) {
    f.Detect(&b);
    benchmark::DoNotOptimize(f.GetTotalSobelPointNum());
  }
}
BENCHMARK(BM_MotionDetect_640x480);

void BM_Peer_OpenCV_MotionDetect_640x480(benchmark::State& state) {
  auto px = Scene(kW, kH, 1);
  cv::Mat src(kH, kW, CV_8UC1, px.data()), gx, gy, mag, mask;
  int counts[25];
  for (auto _ : state) {
    cv::Sobel(src, gx, CV_16S, 1, 0, 3);
    cv::Sobel(src, gy, CV_16S, 0, 1, 3);
    // Gradient strength is |gx| + |gy|, not the square root of squares. Each term is at most 1020
    // for 8-bit input, so the sum of 2040 fits the 16-bit type.
    mag = cv::abs(gx) + cv::abs(gy);
    // The comparison is strict: 220 is not counted, 221 is. The mask holds 255 or 0, which is why
    // the cells below count non-zero pixels instead of summing.
    cv::compare(mag, 220, mask, cv::CMP_GT);
    // The 5 x 5 grid divides 640 x 480 exactly into cells of 128 x 96. Cell k = 7 is column 2, row
    // 1, with its corner at (256, 96).
    const int cw = kW / 5, ch = kH / 5;
    for (int k = 0; k < 25; ++k) counts[k] = cv::countNonZero(mask(cv::Rect((k % 5) * cw, (k / 5) * ch, cw, ch)));
    benchmark::DoNotOptimize(counts[0]);
  }
}
BENCHMARK(BM_Peer_OpenCV_MotionDetect_640x480);

void BM_GetAverageBrightness_4000x3000(benchmark::State& state) {
  // The benchmark argument is the channel count. It picks both the pixel buffer's size and the
  // bitmap's format, and the two must agree or the bitmap would describe more bytes than px holds.
  const bool rgba = state.range(0) == 4;
  auto px = Scene(kBigW, kBigH, rgba ? 4 : 1);
  Bitmap b(kBigW, kBigH, rgba ? ClrFmt_RGBA : ClrFmt_Gray, px.data());
  for (auto _ : state) {
    int v = 0;
    BrightnessTuner::GetAverageBrightness(&b, v);
    benchmark::DoNotOptimize(v);
  }
}
// The argument name becomes part of the row name, as in "/channels:4". The table in main looks
// rows up by that text, so a change here must be made there too.
BENCHMARK(BM_GetAverageBrightness_4000x3000)->ArgName("channels")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_Peer_OpenCV_Mean_4000x3000(benchmark::State& state) {
  const int ch = static_cast<int>(state.range(0));
  auto px = Scene(kBigW, kBigH, ch);
  cv::Mat src(kBigH, kBigW, CV_8UC(ch), px.data());
  for (auto _ : state) {
    // OpenCV keeps a separate mean for each channel, so the RGBA case computes four averages in
    // one pass.
    cv::Scalar m = cv::mean(src);
    benchmark::DoNotOptimize(m[0]);
  }
}
BENCHMARK(BM_Peer_OpenCV_Mean_4000x3000)->ArgName("channels")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Target 110 over current 100: k = 12, a gain of 1 + 12/128.
constexpr double kGain = 1.0 + 12.0 / 128.0;

void BM_SetAverageBrightnessAs_4000x3000(benchmark::State& state) {
  const bool rgba = state.range(0) == 4;
  auto px = Scene(kBigW, kBigH, rgba ? 4 : 1);
  Bitmap b(kBigW, kBigH, rgba ? ClrFmt_RGBA : ClrFmt_Gray, px.data());
  for (auto _ : state) {
    BrightnessTuner::SetAverageBrightnessAs(110, 100, &b);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SetAverageBrightnessAs_4000x3000)->ArgName("channels")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_Peer_OpenCV_ConvertTo_4000x3000(benchmark::State& state) {
  const int ch = static_cast<int>(state.range(0));
  auto px = Scene(kBigW, kBigH, ch);
  cv::Mat src(kBigH, kBigW, CV_8UC(ch), px.data());
  for (auto _ : state) {
    // Source and destination are the same Mat, and -1 keeps the 8-bit depth, so the result goes
    // back into px with no new allocation. Values are rounded and saturated, and each iteration
    // starts from the last one's output: 100 becomes 109, then 119.
    src.convertTo(src, -1, kGain);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_OpenCV_ConvertTo_4000x3000)->ArgName("channels")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The same bytes copied: what memory itself allows for one pass over them.
void BM_Peer_Memcpy_4000x3000(benchmark::State& state) {
  const size_t n = static_cast<size_t>(kBigW) * kBigH * static_cast<size_t>(state.range(0));
  // Filling both buffers here touches their pages before timing starts, so the loop measures
  // copying and not page faults.
  std::vector<uint8_t> a(n, 1), b(n, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), n);
    // Exposing the pointer and then clobbering memory makes the copied bytes count as observed;
    // otherwise the compiler could drop a copy that nobody reads.
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_Memcpy_4000x3000)->ArgName("channels")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Scale the caller's 4000 x 3000 picture to 640 x 480, then measure.
void BM_BlurDetectAutoScale_4000x3000(benchmark::State& state) {
  auto px = Scene(kBigW, kBigH, 1);
  BlurDetector d;
  for (auto _ : state) {
    // A new bitmap over px in each iteration makes every call start from 4000 x 3000. One kept
    // outside the loop would carry over whatever the previous call did to it.
    Bitmap b(kBigW, kBigH, ClrFmt_Gray, px.data());
    d.Detect_AutoScale(&b);
    benchmark::DoNotOptimize(d.GetSubRectLaplaceAveVal()[0]);
  }
}
BENCHMARK(BM_BlurDetectAutoScale_4000x3000)->Unit(benchmark::kMillisecond);

void BM_Peer_OpenCV_ResizeNearestBlur_4000x3000(benchmark::State& state) {
  auto px = Scene(kBigW, kBigH, 1);
  cv::Mat src(kBigH, kBigW, CV_8UC1, px.data()), lap, abs8;
  double out[4];
  for (auto _ : state) {
    // Declared inside the loop, so the scaled picture's storage is allocated and freed in each
    // iteration, while lap and abs8 are reused.
    cv::Mat small;
    // The zero factors tell OpenCV to derive the scale from the sizes, here 6.25 on both axes.
    // Nearest sampling copies single source pixels without averaging, so the noise that the
    // Laplacian measures is not smoothed away.
    cv::resize(src, small, cv::Size(kW, kH), 0, 0, cv::INTER_NEAREST);
    OpenCvBlur(small, lap, abs8, out);
    benchmark::DoNotOptimize(out[0]);
  }
}
BENCHMARK(BM_Peer_OpenCV_ResizeNearestBlur_4000x3000)->Unit(benchmark::kMillisecond);

}  // namespace

// The duration log lines are dropped, not printed, so they cost what the
// Android log call would and keep the output readable.
int main(int argc, char** argv) {
  // The sink has to be in place before any benchmark runs. The lambda captures nothing, which lets
  // it convert to the plain function pointer a C interface takes.
  liblog_set_sink([](int, const char*, const char*, void*) {}, nullptr);
  // Our detectors run on the caller's thread: compare with one OpenCV thread.
  cv::setNumThreads(1);
  // Each entry gives a label, our row and the peer's row. The names must equal the registered
  // ones, including any argument suffix.
  return tavobench::RunWithRatios(
      argc, argv,
      {
          {"BlurDetector::Detect 640x480 / OpenCV", "BM_BlurDetect_640x480", "BM_Peer_OpenCV_BlurDetect_640x480", 0.5},
          {"MotionDetectFeature::Detect 640x480 / OpenCV", "BM_MotionDetect_640x480",
           "BM_Peer_OpenCV_MotionDetect_640x480", 0.5},
          {"GetAverageBrightness 12 MP RGBA / memcpy", "BM_GetAverageBrightness_4000x3000/channels:4",
           "BM_Peer_Memcpy_4000x3000/channels:4", 3},
          {"SetAverageBrightnessAs 12 MP RGBA / memcpy", "BM_SetAverageBrightnessAs_4000x3000/channels:4",
           "BM_Peer_Memcpy_4000x3000/channels:4", 3},
          {"GetAverageBrightness 12 MP grey / memcpy", "BM_GetAverageBrightness_4000x3000/channels:1",
           "BM_Peer_Memcpy_4000x3000/channels:1", 3},
          {"SetAverageBrightnessAs 12 MP grey / memcpy", "BM_SetAverageBrightnessAs_4000x3000/channels:1",
           "BM_Peer_Memcpy_4000x3000/channels:1", 3},
          {"GetAverageBrightness 12 MP RGBA / OpenCV mean", "BM_GetAverageBrightness_4000x3000/channels:4",
           "BM_Peer_OpenCV_Mean_4000x3000/channels:4"},
          {"SetAverageBrightnessAs 12 MP RGBA / OpenCV convertTo", "BM_SetAverageBrightnessAs_4000x3000/channels:4",
           "BM_Peer_OpenCV_ConvertTo_4000x3000/channels:4"},
          {"Detect_AutoScale 4000x3000 / OpenCV resize + blur", "BM_BlurDetectAutoScale_4000x3000",
           "BM_Peer_OpenCV_ResizeNearestBlur_4000x3000"},
      });
}
