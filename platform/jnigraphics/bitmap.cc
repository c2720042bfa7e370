// Host stand-in of libjnigraphics over the stand-in android.graphics.Bitmap.
#include <android/bitmap.h>

namespace {

// Gives native code the pixel address of a Java bitmap whose storage is a direct ByteBuffer in
// mBuffer. Lock and unlock both resolve the field IDs through LookUpFields, then raise or lower
// mLockCount on the Java object, so each successful lock needs one unlock.
struct BitmapFields {
  jfieldID buffer;
  jfieldID lockCount;
};

// A missing field leaves NoSuchFieldError pending: clear it, the caller only
// gets our status.
bool LookUpFields(JNIEnv* env, jobject bitmap, BitmapFields* f) {
  jclass cls = env->GetObjectClass(bitmap);
  if (cls == nullptr) {
    env->ExceptionClear();
    return false;
  }
  f->buffer = env->GetFieldID(cls, "mBuffer", "Ljava/nio/ByteBuffer;");
  // Skipped when the first lookup failed, because GetFieldID must not be called with an exception
  // pending.
  f->lockCount = f->buffer ? env->GetFieldID(cls, "mLockCount", "I") : nullptr;
  env->DeleteLocalRef(cls);
  if (f->buffer == nullptr || f->lockCount == nullptr) {
    env->ExceptionClear();
    return false;
  }
  return true;
}

}  // namespace

extern "C" int AndroidBitmap_lockPixels(JNIEnv* env, jobject jbitmap, void** addrPtr) {
  if (env == nullptr || jbitmap == nullptr) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  BitmapFields f;
  if (!LookUpFields(env, jbitmap, &f)) return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
  jobject buffer = env->GetObjectField(jbitmap, f.buffer);
  if (buffer == nullptr) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  void* pixels = env->GetDirectBufferAddress(buffer);
  env->DeleteLocalRef(buffer);
  // The address is null when the buffer is not direct. The count has not been raised yet, so a
  // failed lock must not be followed by an unlock.
  if (pixels == nullptr) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  const jint count = env->GetIntField(jbitmap, f.lockCount);
  env->SetIntField(jbitmap, f.lockCount, count + 1);
  if (addrPtr != nullptr) *addrPtr = pixels;
  return ANDROID_BITMAP_RESULT_SUCCESS;
}

extern "C" int AndroidBitmap_unlockPixels(JNIEnv* env, jobject jbitmap) {
  if (env == nullptr || jbitmap == nullptr) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  BitmapFields f;
  if (!LookUpFields(env, jbitmap, &f)) return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
  const jint count = env->GetIntField(jbitmap, f.lockCount);
  // An unlock without a matching lock is refused, which keeps the count from going negative.
  if (count <= 0) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  env->SetIntField(jbitmap, f.lockCount, count - 1);
  return ANDROID_BITMAP_RESULT_SUCCESS;
}
