// JNI entry of the gallery's Fx filter: runs one engine effect over a locked
// bitmap through a scratch buffer, so a failing engine leaves the pixels alone.
#include <android/bitmap.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine_records.h"
#include "galleryfx.h"

namespace {

// The engine's success status, and the bridge's.
constexpr jint kApplied = 0;

constexpr int32_t kSepiaStrength = 2;

EngineImage MakeImage(jint width, jint height, void* plane) {
  EngineImage img{};
  img.pixelFormat = PFX_PIXEL_FORMAT_RGBA8888;
  img.width = width;
  img.height = height;
  img.pitch[0] = width * 4;
  img.plane[0] = plane;
  return img;
}

// Create, run, destroy: the first failing status wins, and the
// engine is destroyed whenever it was created.
jint RunEngine(jint width, jint height, jint effect, void* pixels, void* scratch) {
  const int32_t sepiaStrength = kSepiaStrength;
  EffectParams params{};
  params.effect = effect;
  params.reserved = 0;
  params.effectArg = effect == PFX_EFFECT_SEPIA ? &sepiaStrength : nullptr;
  params.fixed = 4;
  EngineImageInfo info{PFX_PIXEL_FORMAT_RGBA8888, width, height};
  PFXHandle handle{};

  if (const int32_t rc = PFXCreateImageEngine(0, &params, &info, &handle); rc != kApplied) return rc;
  const EngineImage src = MakeImage(width, height, pixels);
  EngineImage dst = MakeImage(width, height, scratch);
  if (const int32_t rc = PFXDoEffect(handle, &src, &dst); rc != kApplied) {
    PFXDestroyImageEngine(handle);
    return rc;
  }
  return PFXDestroyImageEngine(handle);
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Java_com_android_gallery3d_filtershow_filters_ImageFilterFx_nativeApplyFilter(
    JNIEnv* env, jobject /*thiz*/, jobject bitmap, jint width, jint height, jint effect) {
  // Check the size first: a wrapped or negative byte count must never reach
  // malloc, the engine or memcpy, and the row pitch must fit its word even
  // for an empty picture.
  if (width < 0 || height < 0 || width > INT32_MAX / 4) return GALLERYFX_ERR_SIZE;
  const int64_t pixelCount = static_cast<int64_t>(width) * height;
  if (pixelCount > INT32_MAX / 4) return GALLERYFX_ERR_SIZE;
  const int32_t bytes = static_cast<int32_t>(pixelCount) * 4;

  void* pixels = nullptr;
  if (AndroidBitmap_lockPixels(env, bitmap, &pixels) != ANDROID_BITMAP_RESULT_SUCCESS) return GALLERYFX_ERR_LOCK;
  jint rc = GALLERYFX_ERR_LOCK;
  if (pixels != nullptr) {
    // An empty picture still gets a real (one-byte) plane.
    void* scratch = std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1);
    if (scratch == nullptr) {
      rc = GALLERYFX_ERR_NO_MEMORY;
    } else {
      rc = RunEngine(width, height, effect, pixels, scratch);
      if (rc == kApplied && bytes > 0) std::memcpy(pixels, scratch, static_cast<size_t>(bytes));
      std::free(scratch);
    }
  }
  AndroidBitmap_unlockPixels(env, bitmap);
  return rc;
}
