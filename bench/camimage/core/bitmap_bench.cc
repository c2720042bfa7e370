// Bitmap::Scale of a 4000x3000 picture to 640x480 against libyuv's own
// ScalePlane / ARGBScale on the same buffers, and Bitmap::Clone against a
// plain memcpy. Prints each pair's time ratio (ours / peer) at the end.
#include <benchmark/benchmark.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "ratio_table.h"

using TavoCamImgSDK::Bitmap;

namespace {

// Both axes shrink by the same factor: 4000 / 640 = 3000 / 480 = 6.25.
constexpr int kSrcW = 4000, kSrcH = 3000, kDstW = 640, kDstH = 480;

// Any format other than RGBA counts as one byte per pixel. Extend this before registering another
// format, because buffer sizes and throughput figures depend on it.
int Bpp(eTavoCamImgClrFmt fmt) { return fmt == ClrFmt_RGBA ? 4 : 1; }

const std::vector<uint8_t>& Source(eTavoCamImgClrFmt fmt) {
  // One picture per format, shared by our benchmark and its peer. Map nodes do not move on
  // insertion, so a reference returned for one format stays valid when the other is added.
  static std::map<int, std::vector<uint8_t>> cache;
  auto& v = cache[fmt];
  // Only the first request for a format fills its picture, with the top byte of each generator
  // step; later requests return the same bytes.
  if (v.empty()) {
    v.resize(static_cast<size_t>(kSrcW) * kSrcH * Bpp(fmt));
    uint32_t x = 1;
    for (auto& b : v) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  }
  return v;
}

// Scale works in place, so each round wraps the unchanged source afresh; the
// wrapping costs two small allocations and copies nothing.
void BM_BitmapScale(benchmark::State& state, eTavoCamImgClrFmt fmt) {
  // The const is cast away only because the bitmap takes a mutable pointer. The cached picture
  // must stay unchanged, since the peer and later runs read it too.
  auto& src = const_cast<std::vector<uint8_t>&>(Source(fmt));
  for (auto _ : state) {
    Bitmap b(kSrcW, kSrcH, fmt, src.data());
    if (b.Scale(kDstW, kDstH) != 0) state.SkipWithError("Scale failed");
    benchmark::DoNotOptimize(b.GetDataAddr());
    benchmark::ClobberMemory();
  }
  // Throughput counts destination bytes, 640 * 480 * 4 = 1,228,800 per RGBA iteration, not the
  // source bytes. The peer counts the same way, so the two rates can be compared.
  state.SetBytesProcessed(state.iterations() * int64_t{kDstW} * kDstH * Bpp(fmt));
}

void BM_Peer_libyuv_Scale(benchmark::State& state, eTavoCamImgClrFmt fmt) {
  const auto& src = Source(fmt);
  const int bpp = Bpp(fmt);
  std::vector<uint8_t> dst(static_cast<size_t>(kDstW) * kDstH * bpp);
  for (auto _ : state) {
    if (fmt == ClrFmt_RGBA) {
      // Strides are in bytes, hence the factor 4. Without filtering, whole pixels are picked and
      // copied, so it does not matter that the buffer's channel order differs from the function's
      // name.
      libyuv::ARGBScale(src.data(), kSrcW * 4, kSrcW, kSrcH, dst.data(), kDstW * 4, kDstW, kDstH, libyuv::kFilterNone);
    } else {
      libyuv::ScalePlane(src.data(), kSrcW, kSrcW, kSrcH, dst.data(), kDstW, kDstW, kDstH, libyuv::kFilterNone);
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kDstW} * kDstH * bpp);
}

// Clone of an owning bitmap of w x h; the peer copies the same bytes with
// memcpy into a buffer made once, and (second peer) into one made each round
// as Clone must do.
void BM_BitmapClone(benchmark::State& state, eTavoCamImgClrFmt fmt) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Bitmap b(w, h, fmt);
  // Writing every byte before the loop brings the source's pages in, so the first Clone does not
  // pay for them.
  std::memset(b.GetDataAddr(), 0x5A, static_cast<size_t>(b.GetSize()));
  for (auto _ : state) {
    // The copy is destroyed at the end of each iteration, so the time covers allocating, copying
    // and freeing.
    std::unique_ptr<Bitmap> copy(b.Clone());
    benchmark::DoNotOptimize(copy->GetDataAddr());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{b.GetSize()});
}

void BM_Peer_Memcpy(benchmark::State& state, eTavoCamImgClrFmt fmt) {
  const size_t n = static_cast<size_t>(state.range(0)) * state.range(1) * Bpp(fmt);
  // The vector zero-fills dst, so this peer copies into memory that is already mapped.
  std::vector<uint8_t> src(n, 0x5A), dst(n);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

void BM_Peer_NewMemcpy(benchmark::State& state, eTavoCamImgClrFmt fmt) {
  const size_t n = static_cast<size_t>(state.range(0)) * state.range(1) * Bpp(fmt);
  std::vector<uint8_t> src(n, 0x5A);
  for (auto _ : state) {
    // The array is not initialised, so memcpy is the first to write it, and any page faults on
    // fresh memory fall inside the measured time.
    std::unique_ptr<uint8_t[]> dst(new uint8_t[n]);
    std::memcpy(dst.get(), src.data(), n);
    benchmark::DoNotOptimize(dst.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}

// The second argument becomes the name's suffix, giving "BM_BitmapScale/rgba", the text main uses
// to find the row.
BENCHMARK_CAPTURE(BM_BitmapScale, rgba, ClrFmt_RGBA)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Peer_libyuv_Scale, rgba, ClrFmt_RGBA)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BitmapScale, gray, ClrFmt_Gray)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Peer_libyuv_Scale, gray, ClrFmt_Gray)->Unit(benchmark::kMicrosecond);
// The macro starts with a call and no arrow, so it must follow "->". Its sizes end up in the row
// names as "/640/480" and "/4000/3000".
#define TAVO_CLONE_SIZES Args({640, 480})->Args({4000, 3000})->Unit(benchmark::kMicrosecond)
BENCHMARK_CAPTURE(BM_BitmapClone, rgba, ClrFmt_RGBA)->TAVO_CLONE_SIZES;
BENCHMARK_CAPTURE(BM_Peer_Memcpy, rgba, ClrFmt_RGBA)->TAVO_CLONE_SIZES;
BENCHMARK_CAPTURE(BM_Peer_NewMemcpy, rgba, ClrFmt_RGBA)->TAVO_CLONE_SIZES;

}  // namespace

int main(int argc, char** argv) {
  // The names must match the registered rows exactly. The large Clone appears twice, against a
  // reused buffer and against a new one, which separates the cost of fresh memory from the cost of
  // copying.
  return tavobench::RunWithRatios(
      argc, argv,
      {
          {"Scale 4000x3000->640x480 RGBA / libyuv ARGBScale", "BM_BitmapScale/rgba", "BM_Peer_libyuv_Scale/rgba"},
          {"Scale 4000x3000->640x480 grey / libyuv ScalePlane", "BM_BitmapScale/gray", "BM_Peer_libyuv_Scale/gray"},
          {"Clone 640x480 RGBA / memcpy (buffer made once)", "BM_BitmapClone/rgba/640/480",
           "BM_Peer_Memcpy/rgba/640/480"},
          {"Clone 4000x3000 RGBA / memcpy (buffer made once)", "BM_BitmapClone/rgba/4000/3000",
           "BM_Peer_Memcpy/rgba/4000/3000", 5},
          {"Clone 4000x3000 RGBA / plain new[] + memcpy", "BM_BitmapClone/rgba/4000/3000",
           "BM_Peer_NewMemcpy/rgba/4000/3000"},
      });
}
