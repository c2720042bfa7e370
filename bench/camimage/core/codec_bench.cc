// JPEG codec and NV21 conversion against the libraries they stand on: each
// pair of benchmarks works on the same picture in the same run.
#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <liblog_capture.h>

#include "TavoCamImgSDK.h"
#include "ratio_table.h"

using namespace TavoCamImgSDK;

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;

// Smooth gradients with texture and noise, like a photograph compresses.
std::vector<uint8_t> PictureRGBA(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  uint32_t seed = 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int n = static_cast<int>(seed >> 28) - 8;
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      const int r = x * 255 / w + ((x / 40 + y / 40) % 2) * 30 + n;
      const int g = y * 255 / h + n;
      const int b = (x + y) * 255 / (w + h) + ((x * x + y * y) / 5000 % 20) + n;
      p[0] = static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
      p[1] = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
      p[2] = static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : b);
      p[3] = 255;
    }
  }
  return px;
}

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/tavo-bench-" + std::to_string(getpid()) + "-" + name;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  std::fseek(f, 0, SEEK_END);
  bytes.resize(static_cast<size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  std::fclose(f);
  return bytes;
}

// A camera-like 4000 x 3000 JPEG (quality 92, 4:2:0).
void WriteJpeg(const std::string& path) {
  std::vector<uint8_t> px = PictureRGBA(kW, kH);
  tjhandle h = tjInitCompress();
  unsigned char* block = nullptr;
  unsigned long size = 0;
  tjCompress2(h, px.data(), kW, kW * 4, kH, TJPF_RGBA, &block, &size, TJSAMP_420, 92, 0);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(block, 1, size, f);
  std::fclose(f);
  tjFree(block);
  tjDestroy(h);
}

const std::string& JpegPath() {
  static const std::string path = TempPath("picture.jpg");
  return path;
}

// The picture in memory and on disk (written by main, or here if not yet).
struct JpegFixture {
  std::vector<uint8_t> bytes;
  std::string path = JpegPath();
  JpegFixture() {
    bytes = ReadFile(path);
    if (bytes.empty()) {
      WriteJpeg(path);
      bytes = ReadFile(path);
    }
  }
  ~JpegFixture() { std::remove(path.c_str()); }
};

JpegFixture& Jpeg() {
  static JpegFixture fixture;
  return fixture;
}

long PageFaults() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

void BM_Decode(benchmark::State& state) {
  ImageDecoderJPEG decoder;
  const long f0 = PageFaults();
  for (auto _ : state) {
    Bitmap* b = nullptr;
    if (decoder.Decode(Jpeg().path.c_str(), &b) != 0) state.SkipWithError("decode failed");
    delete b;
  }
  state.counters["page_faults"] =
      benchmark::Counter(static_cast<double>(PageFaults() - f0), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

// What any decode of a file must do: read it, decompress it. The output
// buffer is made once, so the peer pays no first touch of fresh pages.
void BM_Peer_ReadThenDecompress(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));  // 1 or 8
  const int w = (kW + scale - 1) / scale;
  const int h = (kH + scale - 1) / scale;
  tjhandle handle = tjInitDecompress();
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  for (auto _ : state) {
    const std::vector<uint8_t> bytes = ReadFile(Jpeg().path);
    if (tjDecompress2(handle, bytes.data(), bytes.size(), out.data(), w, 0, h, TJPF_RGBA, 0) != 0)
      state.SkipWithError("decompress failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  tjDestroy(handle);
}
BENCHMARK(BM_Peer_ReadThenDecompress)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// Fresh output storage per picture, as a decode that hands out a new bitmap
// needs: shows what first touch of new memory costs here.
void BM_Peer_ReadThenDecompress_FreshOutput(benchmark::State& state) {
  tjhandle h = tjInitDecompress();
  for (auto _ : state) {
    const std::vector<uint8_t> bytes = ReadFile(Jpeg().path);
    std::unique_ptr<unsigned char[]> out(new unsigned char[static_cast<size_t>(kW) * kH * 4]);
    if (tjDecompress2(h, bytes.data(), bytes.size(), out.get(), kW, 0, kH, TJPF_RGBA, 0) != 0)
      state.SkipWithError("decompress failed");
    benchmark::DoNotOptimize(out.get());
  }
  tjDestroy(h);
}
BENCHMARK(BM_Peer_ReadThenDecompress_FreshOutput)->Unit(benchmark::kMillisecond);

void BM_DecodeFromFile_Mem_1_8(benchmark::State& state) {
  ImageDecoderJPEG decoder;
  for (auto _ : state) {
    Bitmap* b = nullptr;
    if (decoder.DecodeFromFile_Mem(Jpeg().path.c_str(), IImageDecoder::Scale_1_8, &b) != 0)
      state.SkipWithError("decode failed");
    delete b;
  }
}
BENCHMARK(BM_DecodeFromFile_Mem_1_8)->Unit(benchmark::kMillisecond);

void BM_ConvertBitmap_to_YVU420SP(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  std::vector<uint8_t> px = PictureRGBA(w, h);
  Bitmap bitmap(w, h, ClrFmt_RGBA, px.data());
  const long f0 = PageFaults();
  for (auto _ : state) {
    Buffer* out = nullptr;
    YUVutils::ConvertBitmap_to_YVU420SP(&bitmap, &out);
    benchmark::DoNotOptimize(out);
    delete out;
  }
  state.counters["page_faults"] =
      benchmark::Counter(static_cast<double>(PageFaults() - f0), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ConvertBitmap_to_YVU420SP)->Args({kW, kH})->Args({4002, 3001})->Unit(benchmark::kMillisecond);

// libyuv calls byte order R, G, B, A "ABGR". Output buffers made once.
void BM_Peer_libyuv_ABGRToNV21(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  std::vector<uint8_t> px = PictureRGBA(w, h);
  const int pw = (w + 3) & ~3;
  const int ph = (h + 3) & ~3;
  std::vector<uint8_t> out(static_cast<size_t>(pw) * ph * 3 / 2);
  uint8_t* y = out.data();
  for (auto _ : state) {
    libyuv::ABGRToNV21(px.data(), w * 4, y, pw, y + static_cast<size_t>(pw) * ph, pw, w, h);
    benchmark::DoNotOptimize(y);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_libyuv_ABGRToNV21)->Args({kW, kH})->Args({4002, 3001})->Unit(benchmark::kMillisecond);

// The same into a new Buffer per call, as ConvertBitmap_to_YVU420SP hands
// out: the share of the time that fresh output memory takes.
void BM_Peer_libyuv_ABGRToNV21_NewBuffer(benchmark::State& state) {
  std::vector<uint8_t> px = PictureRGBA(kW, kH);
  for (auto _ : state) {
    Buffer out;
    out.Alloc(kW * kH * 3 / 2);
    uint8_t* y = out.GetBufAddr();
    libyuv::ABGRToNV21(px.data(), kW * 4, y, kW, y + static_cast<size_t>(kW) * kH, kW, kW, kH);
    benchmark::DoNotOptimize(y);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Peer_libyuv_ABGRToNV21_NewBuffer)->Unit(benchmark::kMillisecond);

void BM_EncodeYVU420spToJpegFile(benchmark::State& state) {
  std::vector<uint8_t> px = PictureRGBA(kW, kH);
  Bitmap bitmap(kW, kH, ClrFmt_RGBA, px.data());
  Buffer* nv21 = nullptr;
  YUVutils::ConvertBitmap_to_YVU420SP(&bitmap, &nv21);
  const std::string path = TempPath("frame.jpg");
  for (auto _ : state) {
    if (YUVutils::EncodeYVU420spToJpegFile(nv21->GetBufAddr(), kW, kH, path.c_str()) != 0)
      state.SkipWithError("encode failed");
  }
  std::remove(path.c_str());
  delete nv21;
}
BENCHMARK(BM_EncodeYVU420spToJpegFile)->Unit(benchmark::kMillisecond);

void BM_Peer_tjCompress2_RGBA(benchmark::State& state) {
  std::vector<uint8_t> px = PictureRGBA(kW, kH);
  tjhandle h = tjInitCompress();
  for (auto _ : state) {
    unsigned char* block = nullptr;
    unsigned long size = 0;
    if (tjCompress2(h, px.data(), kW, kW * 4, kH, TJPF_RGBA, &block, &size, TJSAMP_444, 100, 0) != 0)
      state.SkipWithError("compress failed");
    tjFree(block);
  }
  tjDestroy(h);
}
BENCHMARK(BM_Peer_tjCompress2_RGBA)->Unit(benchmark::kMillisecond);

// The floor for any encoder that ends in a file: the peer plus writing it.
void BM_Peer_tjCompress2_RGBA_ThenWrite(benchmark::State& state) {
  std::vector<uint8_t> px = PictureRGBA(kW, kH);
  tjhandle h = tjInitCompress();
  const std::string path = TempPath("peer.jpg");
  for (auto _ : state) {
    unsigned char* block = nullptr;
    unsigned long size = 0;
    if (tjCompress2(h, px.data(), kW, kW * 4, kH, TJPF_RGBA, &block, &size, TJSAMP_444, 100, 0) != 0)
      state.SkipWithError("compress failed");
    FileWriter::Write(path.c_str(), block, static_cast<unsigned int>(size));
    state.counters["bytes"] = static_cast<double>(size);
    tjFree(block);
  }
  std::remove(path.c_str());
  tjDestroy(h);
}
BENCHMARK(BM_Peer_tjCompress2_RGBA_ThenWrite)->Unit(benchmark::kMillisecond);

// Peak resident memory of one 12 MP Decode, in a process of its own (the
// maximum resident size is per process): what the decode adds should be the
// bitmap and the file's bytes, with no other full-size copy. Forked before the
// benchmarks make anything big, since a child starts with its parent's peak;
// the picture is written by another child for the same reason.
std::string PeakRssOfDecode() {
  const std::string& path = JpegPath();
  pid_t writer = fork();
  if (writer == 0) {
    WriteJpeg(path);
    _exit(0);
  }
  int status = 0;
  waitpid(writer, &status, 0);
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const long start_kib = usage.ru_maxrss;
    struct stat st;
    ImageDecoderJPEG decoder;
    Bitmap* b = nullptr;
    char line[512] = "  decode failed\n";
    if (stat(path.c_str(), &st) == 0 && decoder.Decode(path.c_str(), &b) == 0) {
      getrusage(RUSAGE_SELF, &usage);
      const double grown = static_cast<double>(usage.ru_maxrss - start_kib) / 1024;
      const double bitmap = static_cast<double>(b->GetSize()) / (1 << 20);
      const double file = static_cast<double>(st.st_size) / (1 << 20);
      std::snprintf(line, sizeof line,
                    "  grown by %.1f MiB (peak %.1f MiB); bitmap %.1f MiB + file %.1f MiB = %.1f MiB; ratio %.2f\n",
                    grown, static_cast<double>(usage.ru_maxrss) / 1024, bitmap, file, bitmap + file,
                    grown / (bitmap + file));
    }
    delete b;
    const ssize_t n = write(fds[1], line, std::strlen(line));
    _exit(n > 0 ? 0 : 1);
  }
  close(fds[1]);
  std::string out = "\nPeak memory, Decode of the 4000x3000 JPEG in a process of its own (getrusage):\n";
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, &status, 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  liblog_set_stderr_enabled(0);  // DecodeFromFile_Mem logs every call
  const std::string peak = PeakRssOfDecode();
  return tavobench::RunWithRatios(
      argc, argv,
      {
          {"Decode 12 MP / read + tjDecompress2 (output made once)", "BM_Decode", "BM_Peer_ReadThenDecompress/1", 1.10},
          {"Decode 12 MP / read + tjDecompress2 (fresh output)", "BM_Decode", "BM_Peer_ReadThenDecompress_FreshOutput"},
          {"DecodeFromFile_Mem 1/8 / read + tjDecompress2 at 1/8", "BM_DecodeFromFile_Mem_1_8",
           "BM_Peer_ReadThenDecompress/8", 1.05},
          {"ConvertBitmap_to_YVU420SP 12 MP / libyuv ABGRToNV21", "BM_ConvertBitmap_to_YVU420SP/4000/3000",
           "BM_Peer_libyuv_ABGRToNV21/4000/3000", 1.05},
          {"ConvertBitmap_to_YVU420SP 12 MP / libyuv into a new Buffer", "BM_ConvertBitmap_to_YVU420SP/4000/3000",
           "BM_Peer_libyuv_ABGRToNV21_NewBuffer"},
          {"ConvertBitmap_to_YVU420SP 4002x3001 (padded) / libyuv", "BM_ConvertBitmap_to_YVU420SP/4002/3001",
           "BM_Peer_libyuv_ABGRToNV21/4002/3001"},
          {"EncodeYVU420spToJpegFile 12 MP / tjCompress2 + write", "BM_EncodeYVU420spToJpegFile",
           "BM_Peer_tjCompress2_RGBA_ThenWrite"},
      },
      [&] { std::fputs(peak.c_str(), stdout); });
}
