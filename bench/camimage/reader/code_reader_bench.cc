// The code reader against zbar's own scan of the same grey frame (every
// symbology zbar enables by default), in the same run:
//   Fast_1080p: a 1920x1080 frame whose code zbar reads;
//   Fast_12MP: a 4000x3000 photo whose codes read on a halved copy;
//   Thorough_*: every pass, on a frame with a code and on one without.
#include <benchmark/benchmark.h>
#include <zbar.h>

#include <memory>
#include <string>

#include "CodeReader.h"
#include "ratio_table.h"
#include "reader_test_util.h"

namespace {

using readertest::Grey;
using TavoCamImgSDK::CodeReader;

const Grey& Frame1080() {
  static const Grey g = [] {
    Grey f = readertest::Scene(1920, 1080, 11);
    readertest::Draw(&f, readertest::QrModules("https://example.com/tavo/still?id=1080"), 3, 12, 420, 560);
    return f;
  }();
  return g;
}

const Grey& Empty1080() {
  static const Grey g = readertest::Scene(1920, 1080, 12);
  return g;
}

const Grey& Photo12MP() {
  static const Grey g = [] {
    Grey f = readertest::Scene(4000, 3000, 13);
    readertest::Draw(&f, readertest::QrModules("https://example.com/tavo/photo?id=12"), 10, -8, 1300, 1500);
    readertest::Draw(&f, readertest::Ean13("4006381333931", 60), 6, 5, 2900, 1400);
    readertest::AddNoise(&f, 4, 13);
    return f;
  }();
  return g;
}

// zbar as a caller would use it on a grey frame: one scanner, one image per
// frame.
void ZbarScan(benchmark::State& state, const Grey& g) {
  zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
  zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
  int found = 0;
  for (auto _ : state) {
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image, 0x30303859);
    zbar::zbar_image_set_size(image, static_cast<unsigned>(g.w), static_cast<unsigned>(g.h));
    zbar::zbar_image_set_data(image, g.p.data(), g.p.size(), nullptr);
    found = zbar::zbar_scan_image(scanner, image);
    zbar::zbar_image_destroy(image);
  }
  zbar::zbar_image_scanner_destroy(scanner);
  state.counters["codes"] = found;
}

void Read(benchmark::State& state, const Grey& g, TavoCamImgSDK::eCodeReaderEffort effort) {
  CodeReader reader;
  reader.SetEffort(effort);
  int found = 0;
  for (auto _ : state) {
    if (reader.ReadLuma(g.p.data(), g.w, g.h, g.w, g.p.size()) != TavoCamImgSDK::CodeReader_Ok)
      state.SkipWithError("read failed");
    found = reader.GetCount();
  }
  state.counters["codes"] = found;
}

void BM_Peer_Zbar_1080p(benchmark::State& s) { ZbarScan(s, Frame1080()); }
void BM_Fast_1080p(benchmark::State& s) { Read(s, Frame1080(), TavoCamImgSDK::CodeReader_Fast); }
void BM_Thorough_1080p(benchmark::State& s) { Read(s, Frame1080(), TavoCamImgSDK::CodeReader_Thorough); }
void BM_Peer_Zbar_Empty1080p(benchmark::State& s) { ZbarScan(s, Empty1080()); }
void BM_Fast_Empty1080p(benchmark::State& s) { Read(s, Empty1080(), TavoCamImgSDK::CodeReader_Fast); }
void BM_Thorough_Empty1080p(benchmark::State& s) { Read(s, Empty1080(), TavoCamImgSDK::CodeReader_Thorough); }
void BM_Peer_Zbar_12MP(benchmark::State& s) { ZbarScan(s, Photo12MP()); }
void BM_Fast_12MP(benchmark::State& s) { Read(s, Photo12MP(), TavoCamImgSDK::CodeReader_Fast); }
void BM_Thorough_12MP(benchmark::State& s) { Read(s, Photo12MP(), TavoCamImgSDK::CodeReader_Thorough); }

}  // namespace

BENCHMARK(BM_Peer_Zbar_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fast_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thorough_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Zbar_Empty1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fast_Empty1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thorough_Empty1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Zbar_12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fast_12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thorough_12MP)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return tavobench::RunWithRatios(
      argc, argv,
      {
          {"fast, 1080p frame with a code zbar reads", "BM_Fast_1080p", "BM_Peer_Zbar_1080p", 1.1},
          {"fast, 12 MP photo, codes read on a halved copy", "BM_Fast_12MP", "BM_Peer_Zbar_12MP", 1.0},
          {"thorough, 1080p frame with a code", "BM_Thorough_1080p", "BM_Peer_Zbar_1080p", 4},
          {"fast, 1080p frame without a code", "BM_Fast_Empty1080p", "BM_Peer_Zbar_Empty1080p", 0},
          {"thorough, 1080p frame without a code", "BM_Thorough_Empty1080p", "BM_Peer_Zbar_Empty1080p", 4},
          {"thorough, 12 MP photo", "BM_Thorough_12MP", "BM_Peer_Zbar_12MP", 4},
      });
}
