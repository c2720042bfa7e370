/* libjni_gallery_fx: the native side of the gallery's Fx filter.
 *
 * nativeApplyFilter applies an effect of libapfxengine to a bitmap in place
 * and returns 0, or the first non-zero status of an engine call (the bitmap
 * then keeps its pixels). It never hands the engine an invalid plane: when
 * the bridge itself cannot go on it returns one of its own codes below,
 * without calling the engine and unlocking only what it locked:
 *   GALLERYFX_ERR_SIZE    width or height negative, or width * 4 or
 *                         width * height * 4 beyond 32-bit signed range
 *                         (nothing is locked);
 *   GALLERYFX_ERR_LOCK    AndroidBitmap_lockPixels failed or gave no address;
 *   GALLERYFX_ERR_NO_MEMORY  the scratch buffer could not be allocated.
 * A width or height of 0 is valid: the engine still runs, nothing is copied.
 * The caller passes the bitmap's own width and height (4 bytes a pixel, rows
 * width * 4 apart): they are not checked against the bitmap.
 *
 * interp: trilinear interpolation over a byte colour table (see interp.cc).
 */
#ifndef TAVO_GALLERYFX_GALLERY_FX_H
#define TAVO_GALLERYFX_GALLERY_FX_H

#include <jni.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GALLERYFX_ERR_LOCK (-1001)
#define GALLERYFX_ERR_SIZE (-1002)
#define GALLERYFX_ERR_NO_MEMORY (-1003)

JNIEXPORT jint JNICALL Java_com_android_gallery3d_filtershow_filters_ImageFilterFx_nativeApplyFilter(
    JNIEnv* env, jobject thiz, jobject bitmap, jint width, jint height, jint effect);

/* Corner k (0..7) is table[index + corners[k]]; bit 0 of k is weighted by
 * f0, bit 1 by f1, bit 2 by f2 (note the argument order). Single precision,
 * every step rounded on its own; the result truncates toward zero. Results
 * beyond the int32 range saturate and NaN gives 0 (as ARM's conversion does). */
JNIEXPORT int32_t interp(const uint8_t* table, int32_t index, const int32_t* corners, float f0, float f2, float f1);

#ifdef __cplusplus
}
#endif

#endif
