/* Host stand-in of the Android bitmap interface (libjnigraphics).
 *
 * Works on the host stand-in of android.graphics.Bitmap (java/ beside this
 * library): its pixels live in a direct java.nio.ByteBuffer held in the
 * field "mBuffer"; "mLockCount" (int) counts the locks held on it.
 */
#ifndef TAVO_PLATFORM_ANDROID_BITMAP_H
#define TAVO_PLATFORM_ANDROID_BITMAP_H

#include <jni.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ANDROID_BITMAP_RESULT_SUCCESS 0
#define ANDROID_BITMAP_RESULT_BAD_PARAMETER (-1)
#define ANDROID_BITMAP_RESULT_JNI_EXCEPTION (-2)

/* On success stores the pixel address in *addrPtr (when addrPtr is not null)
 * and counts one more lock. On failure nothing is locked and *addrPtr is left
 * as it was. Fails for a null env or bitmap, an object without the stand-in's
 * fields, and a bitmap without a direct pixel buffer. */
__attribute__((visibility("default"))) int AndroidBitmap_lockPixels(JNIEnv* env, jobject jbitmap, void** addrPtr);

/* Releases one lock; fails (changing nothing) when the bitmap holds none. */
__attribute__((visibility("default"))) int AndroidBitmap_unlockPixels(JNIEnv* env, jobject jbitmap);

#ifdef __cplusplus
}
#endif

#endif
