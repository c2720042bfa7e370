// JPEG codec and NV21 conversion against the libraries they stand on: each
// pair of benchmarks works on the same picture in the same run.
#include <benchmark/benchmark.h>
#include <libyuv/convert_from_argb.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TavoCamImgSDK.h"

using namespace TavoCamImgSDK;

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;

// Smooth gradients with texture and noise, like a photograph compresses.
std::vector<uint8_t> PictureRGBA(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  // A constant seed makes the picture depend on w and h alone, so separate benchmarks that build
  // it at the same size get the same bytes.
  uint32_t seed = 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top four bits give 0..15, shifted to -8..7. The same n is added to red, green and
      // blue, so the noise changes brightness rather than hue.
      const int n = static_cast<int>(seed >> 28) - 8;
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      // A left-to-right ramp plus a checkerboard of 40-pixel squares that adds 0 or 30. The sum
      // can leave the byte range: x = 3999, y = 0 with n = 7 gives 254 + 30 + 7 = 291.
      const int r = x * 255 / w + ((x / 40 + y / 40) % 2) * 30 + n;
      const int g = y * 255 / h + n;
      // The squared term draws rings around the top left corner, worth 0..19. At 4000 x 3000 the
      // squares add up to at most 24,986,002, which fits an int; sides of many tens of thousands
      // of pixels would overflow it.
      const int b = (x + y) * 255 / (w + h) + ((x * x + y * y) / 5000 % 20) + n;
      // Clamping comes before the cast because a bare cast would wrap: 291 would turn into 35 and
      // put a dark speck in a bright area, which compresses quite differently.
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
  // The process id keeps benchmark processes running at the same time from overwriting or removing
  // one another's files. Without TMPDIR the file goes to /tmp.
  return std::string(dir ? dir : "/tmp") + "/tavo-bench-" + std::to_string(getpid()) + "-" + name;
}

// A camera-like 4000 x 3000 JPEG (quality 90, 4:2:0) in memory and on disk.
struct JpegFixture {
  std::vector<uint8_t> bytes;
  // Member initialisers run before the constructor body, so path is already set when the body
  // opens it. The file and bytes hold the same JPEG: our decoder takes the path, the TurboJPEG
  // peers take the memory.
  std::string path = TempPath("picture.jpg");
  JpegFixture() {
    std::vector<uint8_t> px = PictureRGBA(kW, kH);
    tjhandle h = tjInitCompress();
    // A null block with size 0 makes TurboJPEG allocate the output itself. That memory belongs to
    // the library's allocator and must go back through tjFree, so the bytes are copied out first.
    unsigned char* block = nullptr;
    unsigned long size = 0;
    tjCompress2(h, px.data(), kW, kW * 4, kH, TJPF_RGBA, &block, &size, TJSAMP_420, 90, 0);
    bytes.assign(block, block + size);
    tjFree(block);
    tjDestroy(h);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ~JpegFixture() { std::remove(path.c_str()); }
};

JpegFixture& Jpeg() {
  // Built on the first call and kept until the process exits, when the destructor removes the
  // file. A run filtered to benchmarks that never ask for the JPEG does not pay for encoding it.
  static JpegFixture fixture;
  return fixture;
}

void BM_Decode(benchmark::State& state) {
  ImageDecoderJPEG decoder;
  for (auto _ : state) {
    Bitmap* b = nullptr;
    // SkipWithError only marks the run as failed; it does not leave the loop body, so the delete
    // below is still reached. Starting b at null keeps that delete harmless when no bitmap was
    // handed out.
    if (decoder.Decode(Jpeg().path.c_str(), &b) != 0) state.SkipWithError("decode failed");
    delete b;
  }
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_Peer_tjDecompress2(benchmark::State& state) {
  tjhandle h = tjInitDecompress();
  // The vector zeroes its storage, so the pages are already touched when timing begins.
  std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : state) {
    // A pitch of 0 means tightly packed rows, here 4000 * 4 = 16000 bytes.
    if (tjDecompress2(h, Jpeg().bytes.data(), Jpeg().bytes.size(), out.data(), kW, 0, kH, TJPF_RGBA, 0) != 0)
      state.SkipWithError("decompress failed");
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(h);
}
BENCHMARK(BM_Peer_tjDecompress2)->Unit(benchmark::kMillisecond);

// The same with fresh output storage per picture, as any decode needs: on
// hosts where first-touch page faults are dear this is the fairer peer.
void BM_Peer_tjDecompress2_FreshOutput(benchmark::State& state) {
  tjhandle h = tjInitDecompress();
  for (auto _ : state) {
    // Plain new[] leaves the bytes uninitialised, so there is no zeroing cost and the decompressor
    // is the first to touch the pages. make_unique would clear all 48,000,000 bytes and distort
    // the figure.
    std::unique_ptr<unsigned char[]> out(new unsigned char[static_cast<size_t>(kW) * kH * 4]);
    if (tjDecompress2(h, Jpeg().bytes.data(), Jpeg().bytes.size(), out.get(), kW, 0, kH, TJPF_RGBA, 0) != 0)
      state.SkipWithError("decompress failed");
    benchmark::DoNotOptimize(out.get());
  }
  tjDestroy(h);
}
BENCHMARK(BM_Peer_tjDecompress2_FreshOutput)->Unit(benchmark::kMillisecond);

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

void BM_Peer_DecodeThenScale_1_8(benchmark::State& state) {
  ImageDecoderJPEG decoder;
  for (auto _ : state) {
    Bitmap* b = nullptr;
    if (decoder.Decode(Jpeg().path.c_str(), &b) != 0) state.SkipWithError("decode failed");
    // Adding 7 before dividing rounds up, as JPEG scaling does: 4000 x 3000 becomes 500 x 375, and
    // a height of 3001 would become 376.
    b->Scale((kW + 7) / 8, (kH + 7) / 8);
    delete b;
  }
}
BENCHMARK(BM_Peer_DecodeThenScale_1_8)->Unit(benchmark::kMillisecond);

void BM_ConvertBitmap_to_YVU420SP(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  std::vector<uint8_t> px = PictureRGBA(w, h);
  Bitmap bitmap(w, h, ClrFmt_RGBA, px.data());
  for (auto _ : state) {
    Buffer* out = nullptr;
    YUVutils::ConvertBitmap_to_YVU420SP(&bitmap, &out);
    benchmark::DoNotOptimize(out);
    // The converter hands out a Buffer that the caller has to delete, so its allocation and
    // release are both part of the measured time.
    delete out;
  }
}
// The second size is a multiple of four on neither axis, so it exercises the padded layout; the
// first needs no padding.
BENCHMARK(BM_ConvertBitmap_to_YVU420SP)->Args({kW, kH})->Args({4002, 3001})->Unit(benchmark::kMillisecond);

// libyuv calls byte order R, G, B, A "ABGR". Same output allocation per run.
void BM_Peer_libyuv_ABGRToNV21(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  std::vector<uint8_t> px = PictureRGBA(w, h);
  // Rounds each side up to a multiple of four: 4002 x 3001 becomes 4004 x 3004, while 4000 x 3000
  // stays as it is.
  const int pw = (w + 3) & ~3;
  const int ph = (h + 3) & ~3;
  for (auto _ : state) {
    Buffer* out = new Buffer();
    // One byte per pixel of luma plus half as much interleaved chroma. Both sides are multiples of
    // four, so the halving is exact: 4004 * 3004 * 3 / 2 = 18,042,024.
    out->Alloc(pw * ph * 3 / 2);
    uint8_t* y = out->GetBufAddr();
    // The chroma plane starts after ph padded rows, not after h, and both planes use pw as their
    // stride. Only w x h pixels are converted, so the peer never writes the padding columns.
    libyuv::ABGRToNV21(px.data(), w * 4, y, pw, y + static_cast<size_t>(pw) * ph, pw, w, h);
    benchmark::DoNotOptimize(y);
    delete out;
  }
}
BENCHMARK(BM_Peer_libyuv_ABGRToNV21)->Args({kW, kH})->Args({4002, 3001})->Unit(benchmark::kMillisecond);

void BM_EncodeYVU420spToJpegFile(benchmark::State& state) {
  std::vector<uint8_t> px = PictureRGBA(kW, kH);
  Bitmap bitmap(kW, kH, ClrFmt_RGBA, px.data());
  Buffer* nv21 = nullptr;
  // The conversion happens once, before the loop, so only encoding and writing the file are timed.
  YUVutils::ConvertBitmap_to_YVU420SP(&bitmap, &nv21);
  const std::string path = TempPath("frame.jpg");
  for (auto _ : state) {
    if (YUVutils::EncodeYVU420spToJpegFile(nv21->GetBufAddr(), kW, kH, path.c_str()) != 0)
      state.SkipWithError("encode failed");
  }
  // Every iteration writes to the same path, so one removal after the loop is enough.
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
    // The peer reads the RGBA pixels directly at quality 100 with full-resolution chroma, so its
    // time includes TurboJPEG's own colour conversion.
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
    // Each iteration overwrites the counter instead of adding to it, so the row reports the size
    // of one JPEG.
    state.counters["bytes"] = static_cast<double>(size);
    tjFree(block);
  }
  std::remove(path.c_str());
  tjDestroy(h);
}
BENCHMARK(BM_Peer_tjCompress2_RGBA_ThenWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
