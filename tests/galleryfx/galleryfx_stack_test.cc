// The bridge, libjnigraphics and libapfxengine together, driven through a
// JNIEnv without a JVM (so that the whole stack also runs under sanitizers).
#include <gtest/gtest.h>

#include <android/bitmap.h>

#include <vector>

#include "apfxengine.h"
#include "fake_jni_env.h"
#include "fx_reference.h"
#include "galleryfx.h"

namespace {

using fakejni::J;

// Locks nest: two locks need two unlocks, and the third unlock is refused without pushing the
// count below zero.
TEST(Jnigraphics, LocksCountAndUnlockNeedsALock) {
  fakejni::Jni jni;
  std::vector<uint8_t> px(16);
  fakejni::Object* bmp = jni.NewBitmap(px);
  void* addr = nullptr;
  ASSERT_EQ(AndroidBitmap_lockPixels(&jni.env, J(bmp), &addr), ANDROID_BITMAP_RESULT_SUCCESS);
  EXPECT_EQ(addr, px.data());
  // A null address pointer is allowed; the lock still counts and needs its own unlock.
  EXPECT_EQ(AndroidBitmap_lockPixels(&jni.env, J(bmp), nullptr), ANDROID_BITMAP_RESULT_SUCCESS);
  EXPECT_EQ(bmp->lockCount, 2);
  EXPECT_EQ(AndroidBitmap_unlockPixels(&jni.env, J(bmp)), ANDROID_BITMAP_RESULT_SUCCESS);
  EXPECT_EQ(AndroidBitmap_unlockPixels(&jni.env, J(bmp)), ANDROID_BITMAP_RESULT_SUCCESS);
  EXPECT_EQ(AndroidBitmap_unlockPixels(&jni.env, J(bmp)), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
  EXPECT_EQ(bmp->lockCount, 0);
  EXPECT_EQ(jni.localRefs, 0);
}

// Each case must fail with its own status and leave no trace: no lock count, no written address,
// no local reference and no pending exception.
TEST(Jnigraphics, LockFailuresLockNothing) {
  fakejni::Jni jni;
  std::vector<uint8_t> px(16);
  struct Case {
    const char* what;
    JNIEnv* env;
    fakejni::Object* obj;
    int want;
  } cases[] = {
      {"null env", nullptr, jni.NewBitmap(px), ANDROID_BITMAP_RESULT_BAD_PARAMETER},
      {"null bitmap", &jni.env, nullptr, ANDROID_BITMAP_RESULT_BAD_PARAMETER},
      {"not a bitmap", &jni.env, jni.NewPlain(), ANDROID_BITMAP_RESULT_JNI_EXCEPTION},
      {"no buffer", &jni.env, jni.NewBitmapWithoutBuffer(), ANDROID_BITMAP_RESULT_BAD_PARAMETER},
      {"heap buffer", &jni.env, jni.NewBitmap(px, false), ANDROID_BITMAP_RESULT_BAD_PARAMETER},
  };
  for (const Case& c : cases) {
    // A recognisable non-null value, so that a failing lock that stores null would be noticed as
    // well.
    void* addr = &jni;  // must be left as it was
    EXPECT_EQ(AndroidBitmap_lockPixels(c.env, J(c.obj), &addr), c.want) << c.what;
    EXPECT_EQ(addr, &jni) << c.what;
    if (c.obj) {
      EXPECT_EQ(c.obj->lockCount, 0) << c.what;
    }
    // Holds for the "not a bitmap" case too: the exception is reported through the status and must
    // be cleared before returning.
    EXPECT_FALSE(jni.pending) << c.what;
    EXPECT_EQ(jni.localRefs, 0) << c.what;
  }
}

// Calls the bridge as Java would, with a fresh plain object as the receiver for each call. jni_
// lives as long as the test, so its state can be checked after several calls.
class StackTest : public ::testing::Test {
 protected:
  jint Apply(fakejni::Object* bmp, int w, int h, int effect) {
    return Java_com_android_gallery3d_filtershow_filters_ImageFilterFx_nativeApplyFilter(&jni_.env, J(jni_.NewPlain()),
                                                                                         J(bmp), w, h, effect);
  }
  fakejni::Jni jni_;
};

// Sepia is compared at strength 2 because that is the argument the bridge supplies; the reference
// ignores the strength for the other effects.
TEST_F(StackTest, EffectsChangeThePixelsInPlace) {
  const int w = 13, h = 7;
  struct Case {
    int effect, strength;
  } cases[] = {{PFX_EFFECT_GREYSCALE, 0}, {PFX_EFFECT_SEPIA, 2}, {PFX_EFFECT_NEGATIVE, 0}, {PFX_EFFECT_GRADE, 0}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> original = fxref::RandomPixels(w * h * 4, 100 + c.effect);
    std::vector<uint8_t> px = original;
    // The fake bitmap works on px itself rather than on a copy, so the result can be read from px
    // after the call.
    fakejni::Object* bmp = jni_.NewBitmap(px);
    EXPECT_EQ(Apply(bmp, w, h, c.effect), 0) << c.effect;
    EXPECT_EQ(px, fxref::Apply(original, c.effect, c.strength)) << c.effect;
    EXPECT_EQ(bmp->lockCount, 0);
  }
  EXPECT_FALSE(jni_.pending);
}

// Covers three stages: effects 9 and -1 are refused by the engine and its status comes through
// unchanged, a negative width fails the size check, and the last three objects cannot be locked.
TEST_F(StackTest, FailuresLeaveThePixels) {
  const std::vector<uint8_t> original = fxref::RandomPixels(4 * 4 * 4, 5);
  std::vector<uint8_t> px = original;
  fakejni::Object* bmp = jni_.NewBitmap(px);
  EXPECT_EQ(Apply(bmp, 4, 4, 9), PFX_ERR_EFFECT);
  EXPECT_EQ(Apply(bmp, 4, 4, -1), PFX_ERR_EFFECT);
  EXPECT_EQ(Apply(bmp, -4, 4, 1), GALLERYFX_ERR_SIZE);
  EXPECT_EQ(px, original);
  EXPECT_EQ(bmp->lockCount, 0);

  fakejni::Object* heap = jni_.NewBitmap(px, false);
  EXPECT_EQ(Apply(heap, 4, 4, 1), GALLERYFX_ERR_LOCK);
  EXPECT_EQ(Apply(jni_.NewPlain(), 4, 4, 1), GALLERYFX_ERR_LOCK);
  EXPECT_EQ(Apply(nullptr, 4, 4, 1), GALLERYFX_ERR_LOCK);
  EXPECT_EQ(heap->lockCount, 0);
  EXPECT_EQ(px, original);
  EXPECT_FALSE(jni_.pending);
}

// The bitmap holds one real pixel. Had it been processed, the negative would read 254, 253, 252,
// 4.
TEST_F(StackTest, EmptyPictureSucceedsWithoutCopying) {
  std::vector<uint8_t> px = {1, 2, 3, 4};
  fakejni::Object* bmp = jni_.NewBitmap(px);
  EXPECT_EQ(Apply(bmp, 0, 1, PFX_EFFECT_NEGATIVE), 0);
  EXPECT_EQ(Apply(bmp, 1, 0, PFX_EFFECT_NEGATIVE), 0);
  EXPECT_EQ(px, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(bmp->lockCount, 0);
}

}  // namespace
