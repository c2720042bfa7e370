// RGB pictures for the code set, and the camera-like changes applied to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Rng.h"

namespace codeset {

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // RGB, rows of 3 * w bytes

  Image() = default;
  Image(int width, int height, uint8_t fill = 0)
      : w(width), h(height), px(static_cast<size_t>(width) * height * 3, fill) {}
  uint8_t* Row(int y) { return px.data() + static_cast<size_t>(y) * w * 3; }
  const uint8_t* Row(int y) const { return px.data() + static_cast<size_t>(y) * w * 3; }
};

// The (sx, sy, sw, sh) rectangle of `src`, resampled bilinearly to w x h
// (averaging 2x2 samples per pixel when it shrinks by more than two).
Image Resample(const Image& src, double sx, double sy, double sw, double sh, int w, int h);

// Near-Gaussian blur of standard deviation `sigma` pixels (repeated box
// passes, edges replicated); below 0.3 it does nothing.
void Blur(Image& im, double sigma);
// Blur along one direction only (a moving camera): `length` pixels at `angle`
// radians, as a sum of shifted copies.
void MotionBlur(Image& im, double length, double angle);
// Adds grey noise of standard deviation `sigma` (a sum of uniforms).
void AddNoise(Image& im, double sigma, Rng& rng);
// Multiplies every pixel by gain(x, y) = base * (1 + gx * (x/w - 0.5) + gy * (y/h - 0.5))
// times a vignette (1 - vig * r^2, r = 1 at the corners), clamped at 0.
void Light(Image& im, double base, double gx, double gy, double vig);
// Darkens one side of the line through (x0, y0) at `angle` to `shade`, with a
// transition `soft` pixels wide: a shadow edge.
void Shadow(Image& im, double x0, double y0, double angle, double shade, double soft);
// v -> mid + (v - mid) * k.
void Contrast(Image& im, double mid, double k);

// JPEG through TurboJPEG (4:2:0). Empty on failure.
std::vector<uint8_t> EncodeJpeg(const Image& im, int quality);
// Decodes, halving the size (up to 1/8) while it is wider than max_side (0: any).
Image DecodeJpeg(const std::vector<uint8_t>& jpeg, int max_side);
// A round trip through JPEG at `quality`.
void Recompress(Image& im, int quality);
// The luma of a JPEG as one byte per pixel; false on failure.
bool DecodeJpegGrey(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& grey, int& w, int& h);

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace codeset
