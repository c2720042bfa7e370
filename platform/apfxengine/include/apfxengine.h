/* Host stand-in of the image-effect engine libapfxengine.
 *
 * One engine instance applies one effect to images of one size:
 *   PFXCreateImageEngine(0, &params, &info, &handle)
 *   PFXDoEffect(handle, &src, &dst)      (any number of times)
 *   PFXDestroyImageEngine(handle)
 * Every call returns PFX_OK (0) or one of the non-zero PFX_ERR_* codes; a
 * failing call changes nothing (no handle written, no pixel touched).
 *
 * Pixels: PFX_PIXEL_FORMAT_RGBA8888, four bytes R, G, B, A per pixel, rows
 * pitch[0] bytes apart (at least width * 4). Only plane[0] is used; pitch[1],
 * pitch[2], plane[1] and plane[2] must be 0 / null. Images of width or height
 * 0 are accepted and produce nothing. Source and destination may be the same
 * plane with the same pitch (in place); any other overlap is refused.
 * Alpha is copied unchanged by every effect.
 *
 * Effects (EffectParams.effect):
 *   PFX_EFFECT_COPY      0  the source unchanged.
 *   PFX_EFFECT_GREYSCALE 1  Y = (77 R + 150 G + 29 B + 128) >> 8 into R, G, B.
 *   PFX_EFFECT_SEPIA     2  effectArg points to an int32_t strength s, 0..4.
 *                           Full tone: R' = min(255, (101 R + 197 G + 48 B) >> 8),
 *                           G' = min(255, (89 R + 176 G + 43 B) >> 8),
 *                           B' = min(255, (70 R + 137 G + 34 B) >> 8);
 *                           each channel c = (c * (4 - s) + c' * s + 2) >> 2.
 *                           A null effectArg or s outside 0..4 is refused.
 *   PFX_EFFECT_NEGATIVE  3  c = 255 - c for R, G, B.
 *   PFX_EFFECT_GRADE     4  colour grade through a 17 x 17 x 17 RGB byte table,
 *                           interpolated trilinearly (see below).
 * effectArg is ignored by every effect but the sepia.
 *
 * Colour grade table: lattice point (i, j, k), i along R, j along G, k along B,
 * holds for x = (i/16, j/16, k/16) (in double precision):
 *   l  = 0.299 x.r + 0.587 x.g + 0.114 x.b
 *   m  = l + 0.85 (x - l)                        (slightly desaturated)
 *   w  = (m.r * 1.0 + 0.04, m.g, m.b * 0.9)      (warmer)
 *   v  = clamp(w, 0, 1); y = 0.5 v + 0.5 v v (3 - 2 v)   (soft S-curve)
 *   entry = lround(y * 255)
 * stored at byte ((k * 17 + j) * 17 + i) * 3 + channel. A pixel maps to
 * t = c * (16 / 255.f) per channel, cell = min((int)t, 15), f = t - cell, and
 * each channel is interpolated in single precision along R, then G, then B
 * (a = e0 (1 - f) + e1 f at each step), the result rounded as (int)(r + 0.5f).
 *
 * Handles are checked: an unknown or already destroyed handle gives
 * PFX_ERR_HANDLE. The engine is thread-safe across distinct handles.
 */
#ifndef TAVO_PLATFORM_APFXENGINE_H
#define TAVO_PLATFORM_APFXENGINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PFX_API __attribute__((visibility("default")))

#define PFX_PIXEL_FORMAT_RGBA8888 0x37001777u

enum {
  PFX_EFFECT_COPY = 0,
  PFX_EFFECT_GREYSCALE = 1,
  PFX_EFFECT_SEPIA = 2,
  PFX_EFFECT_NEGATIVE = 3,
  PFX_EFFECT_GRADE = 4
};

enum {
  PFX_OK = 0,
  PFX_ERR_ARGUMENT = 1, /* null record, non-zero flags, bad parameter word */
  PFX_ERR_PIXEL_FORMAT = 2,
  PFX_ERR_SIZE = 3, /* negative size, too big, or not the engine's size */
  PFX_ERR_PITCH = 4,
  PFX_ERR_PLANE = 5, /* missing plane[0], extra planes, bad overlap */
  PFX_ERR_EFFECT = 6, /* unknown effect identifier */
  PFX_ERR_NO_MEMORY = 7,
  PFX_ERR_HANDLE = 8
};

/* Grade table geometry. */
#define PFX_GRADE_POINTS 17

typedef struct EngineImageInfo {
  uint32_t pixelFormat;
  int32_t width;
  int32_t height;
} EngineImageInfo;

typedef struct EffectParams {
  int32_t effect;
  uint32_t reserved; /* must be 0 */
  const void* effectArg; /* sepia: const int32_t* strength */
  uint32_t fixed; /* must be 4 */
} EffectParams;

typedef struct EngineImage {
  uint32_t pixelFormat;
  int32_t width;
  int32_t height;
  int32_t pitch[3];
  void* plane[3];
} EngineImage;

typedef struct PFXEngine* PFXHandle;

/* flags must be 0. On success *handle receives the new engine. */
PFX_API int32_t PFXCreateImageEngine(int32_t flags, const EffectParams* params, const EngineImageInfo* info,
                                     PFXHandle* handle);
/* Reads src.plane[0], writes dst.plane[0]; both of the engine's size. */
PFX_API int32_t PFXDoEffect(PFXHandle handle, const EngineImage* src, EngineImage* dst);
PFX_API int32_t PFXDestroyImageEngine(PFXHandle handle);

#ifdef __cplusplus
}
#endif

#endif
