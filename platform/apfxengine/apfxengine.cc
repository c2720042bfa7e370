// Host stand-in of the image-effect engine: checks every record it is handed
// and runs a few real effects over RGBA rows.
#include "apfxengine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

// Applies one effect to RGBA images in a create, run, destroy sequence. PFXCreateImageEngine
// validates its records, copies what it needs into a PFXEngine and adds the pointer to a
// mutex-guarded list of live engines. PFXDoEffect looks the handle up there, checks both images
// against the engine's size and passes them row by row to the kernel for the effect.
// PFXDestroyImageEngine takes the pointer off the list and frees the engine. The list and its
// mutex are the only state engines share; an engine's own fields stay fixed after creation, so it
// can process many images.
struct PFXEngine {
  int32_t effect;
  int32_t strength;  // sepia only
  int32_t width;
  int32_t height;
  std::vector<uint8_t> grade;  // grade only: kPoints^3 RGB entries
};

namespace {

constexpr int kPoints = PFX_GRADE_POINTS;
// 17 lattice points bound 16 cells per axis, so a cell index runs from 0 to 15.
constexpr int kCells = kPoints - 1;

// Live engines, so that a stale or foreign handle is refused instead of used.
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
// Hold RegistryMutex() for as long as the returned list, or an iterator into it, is in use.
std::vector<PFXEngine*>& Registry() {
  static std::vector<PFXEngine*> live;
  return live;
}
// Compares pointer values without dereferencing e, so a handle to a freed engine can be looked up.
// The caller must hold RegistryMutex().
bool IsLive(PFXEngine* e) {
  auto& live = Registry();
  return std::find(live.begin(), live.end(), e) != live.end();
}

// ---- kernels: one row of width pixels; src may equal dst ----

void CopyRow(const uint8_t* src, uint8_t* dst, int width) {
  // memcpy must not be given overlapping ranges, and an in-place copy has nothing to do anyway.
  if (src != dst) std::memcpy(dst, src, static_cast<size_t>(width) * 4);
}

void GreyRow(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    const int r = src[4 * x], g = src[4 * x + 1], b = src[4 * x + 2];
    // The weights add up to 256, so the shift by 8 divides by their sum and no clamp is needed:
    // white gives (256 * 255 + 128) >> 8 = 255. The 128 rounds to nearest.
    const uint8_t y = static_cast<uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
    const uint8_t a = src[4 * x + 3];
    dst[4 * x] = y;
    dst[4 * x + 1] = y;
    dst[4 * x + 2] = y;
    dst[4 * x + 3] = a;
  }
}

// Blends each channel with its sepia tone in quarters. s must be 0 to 4, which
// PFXCreateImageEngine enforces; 0 leaves the pixel as it was and 4 gives the full tone.
void SepiaRow(const uint8_t* src, uint8_t* dst, int width, int s) {
  const int keep = 4 - s;
  for (int x = 0; x < width; ++x) {
    const int r = src[4 * x], g = src[4 * x + 1], b = src[4 * x + 2];
    // The red and green weights add up to more than 256, so bright pixels need the clamp: for
    // white, sr is 344 before it and sb is 240. With s = 2 white then becomes 255, 255, (255 * 2 +
    // 240 * 2 + 2) >> 2 = 248.
    const int sr = std::min(255, (101 * r + 197 * g + 48 * b) >> 8);
    const int sg = std::min(255, (89 * r + 176 * g + 43 * b) >> 8);
    const int sb = std::min(255, (70 * r + 137 * g + 34 * b) >> 8);
    const uint8_t a = src[4 * x + 3];
    dst[4 * x] = static_cast<uint8_t>((r * keep + sr * s + 2) >> 2);
    dst[4 * x + 1] = static_cast<uint8_t>((g * keep + sg * s + 2) >> 2);
    dst[4 * x + 2] = static_cast<uint8_t>((b * keep + sb * s + 2) >> 2);
    dst[4 * x + 3] = a;
  }
}

void NegativeRow(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    const uint8_t r = src[4 * x], g = src[4 * x + 1], b = src[4 * x + 2], a = src[4 * x + 3];
    dst[4 * x] = static_cast<uint8_t>(255 - r);
    dst[4 * x + 1] = static_cast<uint8_t>(255 - g);
    dst[4 * x + 2] = static_cast<uint8_t>(255 - b);
    dst[4 * x + 3] = a;
  }
}

// This form returns exactly e0 at f = 0 and exactly e1 at f = 1, which the top edge of the last
// cell in GradeRow relies on.
inline float Lerp(float e0, float e1, float f) { return e0 * (1.0f - f) + e1 * f; }

// Looks each pixel up in the table from BuildGradeTable, blending the eight lattice points around
// it. lut must hold the complete table, as there is no bounds check here.
void GradeRow(const uint8_t* src, uint8_t* dst, int width, const uint8_t* lut) {
  const float scale = static_cast<float>(kCells) / 255.0f;
  for (int x = 0; x < width; ++x) {
    int cell[3];
    float f[3];
    for (int c = 0; c < 3; ++c) {
      const float t = static_cast<float>(src[4 * x + c]) * scale;
      // Value 255 lands on t = 16, the last lattice point, which starts no cell. Capping at 15
      // makes f = 1 instead, so the upper corners stay inside the table. Value 128 gives t of
      // about 8.03: cell 8, f about 0.03.
      cell[c] = std::min(static_cast<int>(t), kCells - 1);
      f[c] = t - static_cast<float>(cell[c]);
    }
    // Red varies fastest and blue slowest, matching the write order in BuildGradeTable; dr, dg and
    // db are the byte steps to the next point along each axis.
    const int base = ((cell[2] * kPoints + cell[1]) * kPoints + cell[0]) * 3;
    const int dr = 3, dg = kPoints * 3, db = kPoints * kPoints * 3;
    uint8_t out[3];
    for (int c = 0; c < 3; ++c) {
      const uint8_t* e = lut + base + c;
      const float a01 = Lerp(e[0], e[dr], f[0]);
      const float a23 = Lerp(e[dg], e[dg + dr], f[0]);
      const float a45 = Lerp(e[db], e[db + dr], f[0]);
      const float a67 = Lerp(e[db + dg], e[db + dg + dr], f[0]);
      const float b0 = Lerp(a01, a23, f[1]);
      const float b1 = Lerp(a45, a67, f[1]);
      const float r = Lerp(b0, b1, f[2]);
      // r is never negative, so adding 0.5 and truncating rounds to nearest.
      out[c] = static_cast<uint8_t>(std::min(255, static_cast<int>(r + 0.5f)));
    }
    const uint8_t a = src[4 * x + 3];
    dst[4 * x] = out[0];
    dst[4 * x + 1] = out[1];
    dst[4 * x + 2] = out[2];
    dst[4 * x + 3] = a;
  }
}

double SCurve(double v) { return 0.5 * v + 0.5 * v * v * (3.0 - 2.0 * v); }

void BuildGradeTable(std::vector<uint8_t>& lut) {
  lut.resize(static_cast<size_t>(kPoints) * kPoints * kPoints * 3);
  for (int k = 0; k < kPoints; ++k) {
    for (int j = 0; j < kPoints; ++j) {
      for (int i = 0; i < kPoints; ++i) {
        const double x[3] = {i / 16.0, j / 16.0, k / 16.0};
        const double l = 0.299 * x[0] + 0.587 * x[1] + 0.114 * x[2];
        double w[3];
        // Pulls each channel 15 percent of the way towards the luma l, so greys are unaffected by
        // this step.
        for (int c = 0; c < 3; ++c) w[c] = l + 0.85 * (x[c] - l);
        w[0] = w[0] * 1.0 + 0.04;
        w[2] = w[2] * 0.9;
        uint8_t* e = &lut[(static_cast<size_t>(k * kPoints + j) * kPoints + i) * 3];
        for (int c = 0; c < 3; ++c) {
          // The red offset can push a channel past 1, so clamp before the curve. Black ends up as
          // (6, 0, 0) and white as (255, 255, 239).
          const double v = std::clamp(w[c], 0.0, 1.0);
          e[c] = static_cast<uint8_t>(std::lround(SCurve(v) * 255.0));
        }
      }
    }
  }
}

// Extent in bytes of an image's plane: pitch * (height - 1) + width * 4.
bool PlaneBytes(const EngineImage& img, uint64_t* bytes) {
  // Leave before height - 1 is formed, which would wrap for a height of 0.
  if (img.height == 0 || img.width == 0) {
    *bytes = 0;
    return true;
  }
  // The last row counts only its pixels, not its padding: width 2, height 3, pitch 16 gives 16 * 2
  // + 8 = 40. The pitch must not be negative, which CheckImage establishes first.
  const uint64_t n = static_cast<uint64_t>(img.pitch[0]) * (static_cast<uint64_t>(img.height) - 1) +
                     static_cast<uint64_t>(img.width) * 4;
  if (n > SIZE_MAX) return false;
  *bytes = n;
  return true;
}

int32_t CheckImage(const PFXEngine& e, const EngineImage& img) {
  if (img.pixelFormat != PFX_PIXEL_FORMAT_RGBA8888) return PFX_ERR_PIXEL_FORMAT;
  if (img.width != e.width || img.height != e.height) return PFX_ERR_SIZE;
  // width * 4 cannot overflow: the width was just matched to the engine's, which creation limits
  // to INT32_MAX / 4.
  if (img.pitch[0] < img.width * 4 || img.pitch[1] != 0 || img.pitch[2] != 0) return PFX_ERR_PITCH;
  // plane[0] must be non-null even for an empty image.
  if (img.plane[0] == nullptr || img.plane[1] != nullptr || img.plane[2] != nullptr) return PFX_ERR_PLANE;
  uint64_t bytes;
  if (!PlaneBytes(img, &bytes)) return PFX_ERR_SIZE;
  return PFX_OK;
}

// Same plane and pitch is fine (each pixel is read before it is written);
// any other overlap would read pixels already overwritten.
bool BadOverlap(const EngineImage& src, const EngineImage& dst) {
  uint64_t ns = 0, nd = 0;
  // The results can be ignored because CheckImage has already accepted both images.
  PlaneBytes(src, &ns);
  PlaneBytes(dst, &nd);
  if (ns == 0 || nd == 0) return false;
  const uintptr_t s = reinterpret_cast<uintptr_t>(src.plane[0]);
  const uintptr_t d = reinterpret_cast<uintptr_t>(dst.plane[0]);
  if (s == d && src.pitch[0] == dst.pitch[0]) return false;
  // Half-open ranges: planes that merely touch, such as 40 bytes at s and d = s + 40, do not
  // overlap.
  return s < d + nd && d < s + ns;
}

}  // namespace

extern "C" PFX_API int32_t PFXCreateImageEngine(int32_t flags, const EffectParams* params, const EngineImageInfo* info,
                                                PFXHandle* handle) {
  if (flags != 0 || params == nullptr || info == nullptr || handle == nullptr) return PFX_ERR_ARGUMENT;
  if (params->reserved != 0 || params->fixed != 4) return PFX_ERR_ARGUMENT;
  if (info->pixelFormat != PFX_PIXEL_FORMAT_RGBA8888) return PFX_ERR_PIXEL_FORMAT;
  if (info->width < 0 || info->height < 0 || info->width > INT32_MAX / 4) return PFX_ERR_SIZE;

  int32_t strength = 0;
  switch (params->effect) {
    case PFX_EFFECT_COPY:
    case PFX_EFFECT_GREYSCALE:
    case PFX_EFFECT_NEGATIVE:
    case PFX_EFFECT_GRADE: break;
    case PFX_EFFECT_SEPIA:
      if (params->effectArg == nullptr) return PFX_ERR_ARGUMENT;
      // Copies the value, so the caller's argument need not outlive this call.
      std::memcpy(&strength, params->effectArg, sizeof strength);
      if (strength < 0 || strength > 4) return PFX_ERR_ARGUMENT;
      break;
    default: return PFX_ERR_EFFECT;
  }

  PFXEngine* e = new (std::nothrow) PFXEngine{params->effect, strength, info->width, info->height, {}};
  if (e == nullptr) return PFX_ERR_NO_MEMORY;
  // Exceptions must not cross the C interface, so a failed allocation becomes a status.
  // Registration comes last, so an engine deleted here is never on the list.
  try {
    if (e->effect == PFX_EFFECT_GRADE) BuildGradeTable(e->grade);
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().push_back(e);
  } catch (const std::bad_alloc&) {
    delete e;
    return PFX_ERR_NO_MEMORY;
  }
  *handle = e;
  return PFX_OK;
}

extern "C" PFX_API int32_t PFXDoEffect(PFXHandle handle, const EngineImage* src, EngineImage* dst) {
  PFXEngine* e = handle;
  {
    // The lock covers only the lookup, letting different engines run in parallel. A handle must
    // not be destroyed while its effect is still running.
    std::lock_guard<std::mutex> lock(RegistryMutex());
    if (e == nullptr || !IsLive(e)) return PFX_ERR_HANDLE;
  }
  if (src == nullptr || dst == nullptr) return PFX_ERR_ARGUMENT;
  if (const int32_t rc = CheckImage(*e, *src)) return rc;
  if (const int32_t rc = CheckImage(*e, *dst)) return rc;
  if (BadOverlap(*src, *dst)) return PFX_ERR_PLANE;

  const uint8_t* s = static_cast<const uint8_t*>(src->plane[0]);
  uint8_t* d = static_cast<uint8_t*>(dst->plane[0]);
  for (int32_t y = 0; y < e->height && e->width > 0; ++y) {
    // Widen before multiplying, since a row offset can exceed the int range.
    const uint8_t* srow = s + static_cast<size_t>(y) * static_cast<size_t>(src->pitch[0]);
    uint8_t* drow = d + static_cast<size_t>(y) * static_cast<size_t>(dst->pitch[0]);
    // No default is needed: creation refuses any other effect.
    switch (e->effect) {
      case PFX_EFFECT_COPY: CopyRow(srow, drow, e->width); break;
      case PFX_EFFECT_GREYSCALE: GreyRow(srow, drow, e->width); break;
      case PFX_EFFECT_SEPIA: SepiaRow(srow, drow, e->width, e->strength); break;
      case PFX_EFFECT_NEGATIVE: NegativeRow(srow, drow, e->width); break;
      case PFX_EFFECT_GRADE: GradeRow(srow, drow, e->width, e->grade.data()); break;
    }
  }
  return PFX_OK;
}

extern "C" PFX_API int32_t PFXDestroyImageEngine(PFXHandle handle) {
  {
    // Finding and erasing under one lock means that of two competing destroys only one succeeds;
    // the other gets PFX_ERR_HANDLE.
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto& live = Registry();
    auto it = std::find(live.begin(), live.end(), handle);
    if (handle == nullptr || it == live.end()) return PFX_ERR_HANDLE;
    live.erase(it);
  }
  delete handle;
  return PFX_OK;
}
