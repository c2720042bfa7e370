// Fuzzes the Fx bridge (through a JNIEnv without a JVM) and the engine's
// record checks. Whatever the sizes, effect and words: no access outside the
// buffers, pixels either exactly the effect's or untouched, no lock left.
#include <fuzz_input.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "apfxengine.h"
#include "fake_jni_env.h"
#include "fx_reference.h"
#include "galleryfx.h"

namespace {

using tavofuzz::FuzzInput;

void Check(bool ok) {
  if (!ok) std::abort();
}

void FuzzBridge(FuzzInput& in, bool rawSize) {
  int32_t w = in.U8() % 33, h = in.U8() % 33;
  const int32_t effect = static_cast<int8_t>(in.U8());
  if (rawSize) {
    // Only sizes the bridge must refuse: the bitmap behind cannot be that big.
    const int32_t rw = static_cast<int32_t>(in.U32()), rh = static_cast<int32_t>(in.U32());
    if (rw < 0 || rh < 0 || static_cast<int64_t>(rw) * rh > INT32_MAX / 4) {
      w = rw;
      h = rh;
    }
  }
  const bool valid = w >= 0 && h >= 0 && static_cast<int64_t>(w) * h <= INT32_MAX / 4;
  std::vector<uint8_t> px(valid ? static_cast<size_t>(w) * h * 4 : 16);
  for (uint8_t& b : px) b = in.U8();
  const std::vector<uint8_t> before = px;

  fakejni::Jni jni;
  fakejni::Object* bmp = jni.NewBitmap(px);
  const jint rc = Java_com_android_gallery3d_filtershow_filters_ImageFilterFx_nativeApplyFilter(
      &jni.env, nullptr, fakejni::J(bmp), w, h, effect);
  Check(bmp->lockCount == 0 && !jni.pending);
  if (!valid) Check(rc == GALLERYFX_ERR_SIZE);
  if (rc != 0) {
    Check(px == before);
  } else {
    Check(effect >= PFX_EFFECT_COPY && effect <= PFX_EFFECT_GRADE);
    Check(px == fxref::Apply(before, effect, 2));
  }
}

void FuzzEngine(FuzzInput& in) {
  const int32_t strength = static_cast<int8_t>(in.U8());
  const uint8_t sel = in.U8();
  EffectParams params{static_cast<int8_t>(in.U8()), (sel & 1) ? in.U8() : 0u, (sel & 2) ? &strength : nullptr,
                      (sel & 4) ? in.U8() : 4u};
  EngineImageInfo info{(sel & 8) ? static_cast<uint32_t>(static_cast<int32_t>(in.U32())) : PFX_PIXEL_FORMAT_RGBA8888,
                       (sel & 16) ? static_cast<int32_t>(in.U32()) : in.U8() % 17,
                       (sel & 32) ? static_cast<int32_t>(in.U32()) : in.U8() % 17};
  PFXHandle handle = nullptr;
  const int32_t flags = (sel & 64) ? in.U8() : 0;
  if (PFXCreateImageEngine(flags, &params, &info, &handle) != PFX_OK) {
    Check(handle == nullptr);
    return;
  }
  Check(handle != nullptr);
  if (static_cast<int64_t>(info.width) * info.height <= 64 * 64) {
    // Images with fuzzed words over buffers sized for what they claim.
    EngineImage img[2];
    std::vector<uint8_t> buf[2];
    for (int i = 0; i < 2; ++i) {
      const uint8_t m = in.U8();
      EngineImage& e = img[i];
      e = EngineImage{};
      e.pixelFormat = (m & 1) ? static_cast<uint32_t>(static_cast<int32_t>(in.U32())) : PFX_PIXEL_FORMAT_RGBA8888;
      // Words the engine must judge may be anything, so they are formed in
      // 64 bits and wrapped into the record, never overflowed here.
      e.width = static_cast<int32_t>((m & 2) ? int64_t{info.width} + static_cast<int8_t>(in.U8()) : info.width);
      e.height = static_cast<int32_t>((m & 4) ? int64_t{info.height} + static_cast<int8_t>(in.U8()) : info.height);
      e.pitch[0] = static_cast<int32_t>(int64_t{e.width} * 4 + static_cast<int8_t>(in.U8()) % 13);
      e.pitch[1] = (m & 8) ? in.U8() : 0;
      e.pitch[2] = (m & 16) ? in.U8() : 0;
      const int64_t bytes = e.width > 0 && e.height > 0 && e.pitch[0] > 0
                                ? static_cast<int64_t>(e.pitch[0]) * (e.height - 1) + int64_t{e.width} * 4
                                : 0;
      buf[i].assign(static_cast<size_t>(bytes > 0 && bytes < (1 << 20) ? bytes : 1), 0x33);
      e.plane[0] = (m & 32) ? nullptr : buf[i].data();
      e.plane[1] = (m & 64) ? buf[i].data() : nullptr;
      e.plane[2] = nullptr;
    }
    if (in.U8() & 1) img[1] = img[0];  // in place
    const std::vector<uint8_t> dst0 = buf[1];
    if (PFXDoEffect(handle, &img[0], &img[1]) != PFX_OK && img[1].plane[0] == buf[1].data()) Check(buf[1] == dst0);
  }
  Check(PFXDestroyImageEngine(handle) == PFX_OK);
  Check(PFXDestroyImageEngine(handle) == PFX_ERR_HANDLE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t mode = in.U8();
  if (mode & 1) {
    FuzzEngine(in);
  } else {
    FuzzBridge(in, mode & 2);
  }
  return 0;
}
