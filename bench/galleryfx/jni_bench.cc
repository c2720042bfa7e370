// BM_Bridge_* is the JNI call (lock, scratch buffer, engine, copy back,
// unlock); its BM_Peer_EngineOnly_* row runs the same engine effect in place
// with nothing around it. The ratio is the bridge's overhead.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "apfxengine.h"
#include "fake_jni_env.h"
#include "fx_reference.h"
#include "galleryfx.h"
#include "ratio_table.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// Setup stays outside the loop, and one bitmap serves every iteration, so each call after the
// first starts from whatever the previous one left in it.
void BM_Bridge(benchmark::State& state, int effect) {
  std::vector<uint8_t> px = fxref::RandomPixels(static_cast<size_t>(kW) * kH * 4, 1);
  fakejni::Jni jni;
  fakejni::Object* bmp = jni.NewBitmap(px);
  for (auto _ : state) {
    const jint rc = Java_com_android_gallery3d_filtershow_filters_ImageFilterFx_nativeApplyFilter(
        &jni.env, nullptr, fakejni::J(bmp), kW, kH, effect);
    benchmark::DoNotOptimize(rc);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4);
}

void BM_Peer_EngineOnly(benchmark::State& state, int effect) {
  // Built with the same arguments as in BM_Bridge, so both sides of the ratio start from equal
  // input.
  std::vector<uint8_t> px = fxref::RandomPixels(static_cast<size_t>(kW) * kH * 4, 1);
  const int32_t strength = 2;
  // params holds only a pointer to strength, which must therefore outlive every engine created
  // below; effects other than sepia pass null.
  const EffectParams params{effect, 0, effect == PFX_EFFECT_SEPIA ? &strength : nullptr, 4};
  const EngineImageInfo info{PFX_PIXEL_FORMAT_RGBA8888, kW, kH};
  EngineImage img{};
  img.pixelFormat = PFX_PIXEL_FORMAT_RGBA8888;
  img.width = kW;
  img.height = kH;
  // Rows are packed without padding: 1920 * 4 = 7680 bytes each.
  img.pitch[0] = kW * 4;
  img.plane[0] = px.data();
  for (auto _ : state) {
    PFXHandle h = nullptr;
    // Creating and destroying the engine is timed with the effect, so the peer's time includes
    // that setup on every iteration.
    int32_t rc = PFXCreateImageEngine(0, &params, &info, &h);
    // Source and destination are the same image, so the effect overwrites px.
    rc |= PFXDoEffect(h, &img, &img);
    rc |= PFXDestroyImageEngine(h);
    benchmark::DoNotOptimize(rc);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kW} * kH * 4);
}

// The capture name becomes part of the benchmark name, as in BM_Bridge/Negative_1080p; main looks
// rows up by that string, and a mismatch drops the row from the table.
BENCHMARK_CAPTURE(BM_Bridge, Negative_1080p, PFX_EFFECT_NEGATIVE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer_EngineOnly, Negative_1080p, PFX_EFFECT_NEGATIVE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bridge, Sepia_1080p, PFX_EFFECT_SEPIA)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer_EngineOnly, Sepia_1080p, PFX_EFFECT_SEPIA)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return tavobench::RunWithRatios(
      argc, argv,
      {
          {"Fx bridge, negative 1080p / engine alone", "BM_Bridge/Negative_1080p", "BM_Peer_EngineOnly/Negative_1080p"},
          {"Fx bridge, sepia 1080p / engine alone", "BM_Bridge/Sepia_1080p", "BM_Peer_EngineOnly/Sepia_1080p"},
      });
}
