// The code reader against zbar's own scan of the same grey frame (every
// symbology zbar enables by default), in the same run:
//   Fast_1080p: a 1920x1080 frame whose code zbar reads;
//   Fast_12MP: a 4000x3000 photo whose codes read on a halved copy;
//   Thorough_*: every pass, on a frame with a code and on one without (no
//   target: the thorough targets are over the scored set);
//   Preview_*: the census and its crops, on the frame with a code, a smooth
//   frame without one and a code-free texture of strokes; Fast on the
//   frames without a code, where the census stops it early (smooth) or
//   it reads crops around the census's candidates (texture);
// then, per picture of the scored code set, thorough against zbar: the
// median and the largest ratio. The set is the quick part made in memory, or
// every picture of a set on disk named by TAVO_CODESET_DIR (scripts/codeset.sh
// writes one to build/release/codeset).
#include <benchmark/benchmark.h>
#include <zbar.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CodeReader.h"
#include "ratio_table.h"
#include "reader_test_util.h"
#ifdef BENCH_HAVE_CODESET
#include "CodeSet.h"
#include "Image.h"
#include "Score.h"
#endif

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

// Code-free texture: print-like strokes over the scene, with sensor noise.
const Grey& Texture1080() {
  static const Grey g = [] {
    Grey f = readertest::Scene(1920, 1080, 14);
    std::mt19937 rng(14);
    for (int k = 0; k < 20000; ++k) {
      const int x = static_cast<int>(rng() % 1900), y = static_cast<int>(rng() % 1060),
                len = 3 + static_cast<int>(rng() % 12);
      for (int i = 0; i < len; ++i) f.at(x + (k % 2 ? i : 0), y + (k % 2 ? 0 : i)) = 30;
    }
    readertest::AddNoise(&f, 3, 14);
    return f;
  }();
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
void BM_Preview_1080p(benchmark::State& s) { Read(s, Frame1080(), TavoCamImgSDK::CodeReader_Preview); }
void BM_Preview_Empty1080p(benchmark::State& s) { Read(s, Empty1080(), TavoCamImgSDK::CodeReader_Preview); }
void BM_Peer_Zbar_Texture1080p(benchmark::State& s) { ZbarScan(s, Texture1080()); }
void BM_Preview_Texture1080p(benchmark::State& s) { Read(s, Texture1080(), TavoCamImgSDK::CodeReader_Preview); }
void BM_Fast_Texture1080p(benchmark::State& s) { Read(s, Texture1080(), TavoCamImgSDK::CodeReader_Fast); }
void BM_Peer_Zbar_12MP(benchmark::State& s) { ZbarScan(s, Photo12MP()); }
void BM_Fast_12MP(benchmark::State& s) { Read(s, Photo12MP(), TavoCamImgSDK::CodeReader_Fast); }
void BM_Thorough_12MP(benchmark::State& s) { Read(s, Photo12MP(), TavoCamImgSDK::CodeReader_Thorough); }

#ifdef BENCH_HAVE_CODESET
double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The least CPU time of three runs of `f`, in milliseconds.
template <typename F>
double Least(F f) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const double t0 = CpuMs();
    f();
    best = std::min(best, CpuMs() - t0);
  }
  return best;
}

// (name, JPEG) of every picture to time.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SetPictures(std::string* from) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  if (const char* dir = std::getenv("TAVO_CODESET_DIR")) {
    *from = dir;
    std::ifstream truth(std::string(dir) + "/truth.tsv");
    std::string line, last;
    while (std::getline(truth, line)) {
      const std::string file = line.substr(0, line.find('\t'));
      if (file == last || file.size() < 5 || file.compare(file.size() - 4, 4, ".jpg") != 0) continue;
      last = file;
      std::vector<uint8_t> jpeg;
      if (codeset::ReadFile(std::string(dir) + "/" + file, jpeg)) out.emplace_back(file, std::move(jpeg));
    }
    return out;
  }
  *from = "the quick part, made in memory";
  codeset::CodeSet set(codeset::kBackgroundsDir, 24);
  for (size_t i : set.Small()) {
    codeset::Picture p;
    std::string error;
    if (set.Generate(set.Specs()[i], p, error)) out.emplace_back(p.spec.name, std::move(p.jpeg));
  }
  return out;
}

void SetRatios() {
  std::string from;
  const auto pictures = SetPictures(&from);
  std::vector<std::pair<double, std::string>> ratios;
  for (const auto& [name, jpeg] : pictures) {
    std::vector<uint8_t> grey;
    int w = 0, h = 0;
    if (!codeset::DecodeJpegGrey(jpeg, grey, w, h)) continue;
    const double zbar = Least([&] { benchmark::DoNotOptimize(codeset::ZbarRead(grey.data(), w, h)); });
    CodeReader reader;
    reader.SetEffort(TavoCamImgSDK::CodeReader_Thorough);
    const double ours = Least([&] { reader.ReadLuma(grey.data(), w, h, w, grey.size()); });
    if (zbar > 0) ratios.emplace_back(ours / zbar, name);
  }
  if (ratios.empty()) {
    std::printf("\nthorough over the scored set: no picture (%s)\n", from.c_str());
    return;
  }
  std::sort(ratios.begin(), ratios.end());
  const double median = ratios[ratios.size() / 2].first, most = ratios.back().first;
  std::printf("\nthorough / zbar per picture of the scored set (%zu pictures: %s; CPU, least of 3)\n", ratios.size(),
              from.c_str());
  std::printf("  %-56s %7.2f %s4.00\n", "median", median, median <= 4 ? "<=" : "> ");
  std::printf("  %-56s %7.2f %s10.00  (%s)\n", "largest", most, most <= 10 ? "<=" : "> ", ratios.back().second.c_str());
}
#endif

}  // namespace

BENCHMARK(BM_Peer_Zbar_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fast_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thorough_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Zbar_Empty1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fast_Empty1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thorough_Empty1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preview_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preview_Empty1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Zbar_Texture1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preview_Texture1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fast_Texture1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Zbar_12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fast_12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thorough_12MP)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  return tavobench::RunWithRatios(
      argc, argv,
      {
          {"fast, 1080p frame with a code zbar reads", "BM_Fast_1080p", "BM_Peer_Zbar_1080p", 1.1},
          {"fast, 12 MP photo, codes read on a halved copy", "BM_Fast_12MP", "BM_Peer_Zbar_12MP", 1.0},
          {"thorough, 1080p frame with a code", "BM_Thorough_1080p", "BM_Peer_Zbar_1080p", 0},
          {"preview, 1080p frame with a QR code of 3-pixel modules", "BM_Preview_1080p", "BM_Peer_Zbar_1080p", 0.5},
          {"preview, 1080p frame without a code", "BM_Preview_Empty1080p", "BM_Peer_Zbar_Empty1080p", 0.1},
          {"preview, 1080p code-free texture", "BM_Preview_Texture1080p", "BM_Peer_Zbar_Texture1080p", 0.1},
          {"fast, 1080p frame without a code", "BM_Fast_Empty1080p", "BM_Peer_Zbar_Empty1080p", 1.0},
          {"fast, 1080p code-free texture", "BM_Fast_Texture1080p", "BM_Peer_Zbar_Texture1080p", 1.0},
          {"thorough, 1080p frame without a code", "BM_Thorough_Empty1080p", "BM_Peer_Zbar_Empty1080p", 0},
          {"thorough, 12 MP photo", "BM_Thorough_12MP", "BM_Peer_Zbar_12MP", 0},
      }
#ifdef BENCH_HAVE_CODESET
      ,
      SetRatios
#endif
  );
}
