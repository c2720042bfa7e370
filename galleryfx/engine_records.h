// The engine's records as the bridge relies on them. On the phone (32-bit)
// they are plain 32-bit words at fixed offsets; on a 64-bit host the
// addresses are real pointers and the checks below do not apply.
#pragma once

#include <stddef.h>

#include "apfxengine.h"

#define GALLERYFX_ILP32_OFFSET(type, field, off) \
  static_assert(sizeof(void*) != 4 || offsetof(type, field) == (off), #type "." #field)

GALLERYFX_ILP32_OFFSET(EngineImageInfo, pixelFormat, 0);
GALLERYFX_ILP32_OFFSET(EngineImageInfo, width, 4);
GALLERYFX_ILP32_OFFSET(EngineImageInfo, height, 8);
static_assert(sizeof(void*) != 4 || sizeof(EngineImageInfo) == 12, "EngineImageInfo size");

GALLERYFX_ILP32_OFFSET(EffectParams, effect, 0);
GALLERYFX_ILP32_OFFSET(EffectParams, reserved, 4);
GALLERYFX_ILP32_OFFSET(EffectParams, effectArg, 8);
GALLERYFX_ILP32_OFFSET(EffectParams, fixed, 12);
static_assert(sizeof(void*) != 4 || sizeof(EffectParams) == 16, "EffectParams size");

GALLERYFX_ILP32_OFFSET(EngineImage, pixelFormat, 0);
GALLERYFX_ILP32_OFFSET(EngineImage, width, 4);
GALLERYFX_ILP32_OFFSET(EngineImage, height, 8);
GALLERYFX_ILP32_OFFSET(EngineImage, pitch[0], 12);
GALLERYFX_ILP32_OFFSET(EngineImage, pitch[1], 16);
GALLERYFX_ILP32_OFFSET(EngineImage, pitch[2], 20);
GALLERYFX_ILP32_OFFSET(EngineImage, plane[0], 24);
GALLERYFX_ILP32_OFFSET(EngineImage, plane[1], 28);
GALLERYFX_ILP32_OFFSET(EngineImage, plane[2], 32);
static_assert(sizeof(void*) != 4 || sizeof(EngineImage) == 36, "EngineImage size");
static_assert(sizeof(void*) != 4 || sizeof(PFXHandle) == 4, "engine handle size");

#undef GALLERYFX_ILP32_OFFSET
