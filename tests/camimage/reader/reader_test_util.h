// Test pictures for the code reader: codes (libqrencode, or bars drawn by
// hand) placed into grey frames at any angle, with their true corners, and the
// degradations a camera adds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qr_test_util.h"

namespace readertest {

struct Pt {
  double x, y;
};

// A grey plane, rows packed.
struct Grey {
  int w = 0, h = 0;
  std::vector<uint8_t> p;
  Grey() = default;
  Grey(int width, int height, uint8_t fill) : w(width), h(height), p(static_cast<size_t>(width) * height, fill) {}
  uint8_t& at(int x, int y) { return p[static_cast<size_t>(y) * w + x]; }
  uint8_t at(int x, int y) const { return p[static_cast<size_t>(y) * w + x]; }
};

// A code drawn at one pixel per module (0 dark, 255 light), without quiet
// zone, and where its corners lie: the picture's own (0,0), (w,0), (w,h), (0,h)
// are top-left, top-right, bottom-right and bottom-left as the code reads.
inline Grey QrModules(const std::string& bytes) {
  const qrtest::Picture pic = qrtest::BytePicture(bytes, 1, 0);
  Grey g(pic.side, pic.side, 255);
  g.p = pic.pixels;
  return g;
}

inline Grey BarsPicture(const std::vector<int>& modules, int height) {
  Grey g(static_cast<int>(modules.size()), height, 255);
  for (int y = 0; y < height; ++y)
    for (size_t x = 0; x < modules.size(); ++x)
      if (modules[x]) g.at(static_cast<int>(x), y) = 0;
  return g;
}

inline Grey Ean13(const std::string& digits, int height) { return BarsPicture(qrtest::Ean13Modules(digits), height); }

// Code 39, narrow 1 and wide 3 modules, with its start and stop characters
// ('*') and a narrow gap between characters.
inline Grey Code39(const std::string& text, int height) {
  static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
  static const char* const kPatterns[] = {
      "nnnwwnwnn", "wnnwnnnnw", "nnwwnnnnw", "wnwwnnnnn", "nnnwwnnnw", "wnnwwnnnn", "nnwwwnnnn", "nnnwnnwnw",
      "wnnwnnwnn", "nnwwnnwnn", "wnnnnwnnw", "nnwnnwnnw", "wnwnnwnnn", "nnnnwwnnw", "wnnnwwnnn", "nnwnwwnnn",
      "nnnnnwwnw", "wnnnnwwnn", "nnwnnwwnn", "nnnnwwwnn", "wnnnnnnww", "nnwnnnnww", "wnwnnnnwn", "nnnnwnnww",
      "wnnnwnnwn", "nnwnwnnwn", "nnnnnnwww", "wnnnnnwwn", "nnwnnnwwn", "nnnnwnwwn", "wwnnnnnnw", "nwwnnnnnw",
      "wwwnnnnnn", "nwnnwnnnw", "wwnnwnnnn", "nwwnwnnnn", "nwnnnnwnw", "wwnnnnwnn", "nwwnnnwnn", "nwnwnwnnn",
      "nwnwnnnwn", "nwnnnwnwn", "nnnwnwnwn", "nwnnwnwnn"};
  std::vector<int> m;
  const std::string all = "*" + text + "*";
  for (size_t k = 0; k < all.size(); ++k) {
    const char* pat = kPatterns[std::string(kChars).find(all[k])];
    for (int i = 0; i < 9; ++i)
      for (int r = 0; r < (pat[i] == 'w' ? 3 : 1); ++r) m.push_back(i % 2 == 0);
    if (k + 1 < all.size()) m.push_back(0);
  }
  return BarsPicture(m, height);
}

// Code 128 in code set B (ASCII 32..127), with its check character and stop
// pattern: bar and space widths per symbol, bars first.
inline Grey Code128(const std::string& text, int height) {
  static const char* const kWidths[107] = {
      "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
      "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
      "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
      "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
      "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
      "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
      "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
      "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
      "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
      "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};
  std::vector<int> values = {104};  // start B
  int check = 104;
  for (size_t i = 0; i < text.size(); ++i) {
    values.push_back(text[i] - 32);
    check += static_cast<int>(i + 1) * (text[i] - 32);
  }
  values.push_back(check % 103);
  values.push_back(106);  // stop
  std::vector<int> m;
  for (int v : values) {
    const char* w = kWidths[v];
    for (int i = 0; w[i]; ++i)
      for (int r = 0; r < w[i] - '0'; ++r) m.push_back(i % 2 == 0);
  }
  return BarsPicture(m, height);
}

// Widths of narrow (n) and wide (w) elements, bars first, at 1 and 3
// modules.
inline void AppendWidths(const char* pattern, std::vector<int>* m) {
  for (int i = 0; pattern[i]; ++i)
    for (int r = 0; r < (pattern[i] == 'w' ? 3 : 1); ++r) m->push_back(i % 2 == 0);
}

// Interleaved 2 of 5 of an even count of digits: pairs, the first in the
// bars and the second in the spaces.
inline Grey Itf(const std::string& digits, int height) {
  static const char* const kDigits[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                          "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
  std::vector<int> m;
  AppendWidths("nnnn", &m);
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    const char *a = kDigits[digits[i] - '0'], *b = kDigits[digits[i + 1] - '0'];
    const char pair[11] = {a[0], b[0], a[1], b[1], a[2], b[2], a[3], b[3], a[4], b[4], 0};
    AppendWidths(pair, &m);
  }
  AppendWidths("wnn", &m);
  return BarsPicture(m, height);
}

// Codabar, start and stop characters (A to D) included, a narrow gap
// between characters.
inline Grey Codabar(const std::string& text, int height) {
  static const char kChars[] = "0123456789-$:/.+ABCD";
  static const char* const kPatterns[] = {"nnnnnww", "nnnnwwn", "nnnwnnw", "wwnnnnn", "nnwnnwn", "wnnnnwn", "nwnnnnw",
                                          "nwnnwnn", "nwwnnnn", "wnnwnnn", "nnnwwnn", "nnwwnnn", "wnnnwnw", "wnwnnnw",
                                          "wnwnwnn", "nnwnwnw", "nnwwnwn", "nwnwnnw", "nnnwnww", "nnnwwwn"};
  std::vector<int> m;
  for (size_t k = 0; k < text.size(); ++k) {
    AppendWidths(kPatterns[std::string(kChars).find(text[k])], &m);
    if (k + 1 < text.size()) m.push_back(0);
  }
  return BarsPicture(m, height);
}

// UPC-E of number system 0: `digits` the 8 digits as printed (0, six
// digits, the check digit), the six in odd and even parity as the check
// digit says.
inline Grey UpcE(const std::string& digits, int height) {
  static const char* const kL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                     "0110001", "0101111", "0111011", "0110111", "0001011"};
  static const char* const kG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                     "0111001", "0000101", "0010001", "0001001", "0010111"};
  static const char* const kParity[10] = {"GGGLLL", "GGLGLL", "GGLLGL", "GGLLLG", "GLGGLL",
                                          "GLLGGL", "GLLLGG", "GLGLGL", "GLGLLG", "GLLGLG"};
  std::string bits = "101";
  const char* parity = kParity[digits[7] - '0'];
  for (int i = 1; i <= 6; ++i) bits += (parity[i - 1] == 'L' ? kL : kG)[digits[i] - '0'];
  bits += "010101";
  std::vector<int> m;
  for (char c : bits) m.push_back(c == '1');
  return BarsPicture(m, height);
}

// Draws `code` into `frame` scaled by `scale` pixels per module, turned by
// `degrees` (clockwise on screen) about its centre, its centre at (cx, cy), in
// dark `ink` on light `paper`; a quiet zone of `quiet` modules of paper around
// it. Returns the code's corners (top-left, top-right, bottom-right,
// bottom-left as it reads) in frame coordinates, pixel edges at integers.
inline std::vector<Pt> Draw(Grey* frame, const Grey& code, double scale, double degrees, double cx, double cy,
                            uint8_t ink = 0, uint8_t paper = 255, int quiet = 10) {
  const double a = degrees * 3.14159265358979323846 / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  const double hw = code.w / 2.0, hh = code.h / 2.0;
  auto toFrame = [&](double u, double v) {  // code modules -> frame
    const double x = (u - hw) * scale, y = (v - hh) * scale;
    return Pt{cx + c * x - s * y, cy + s * x + c * y};
  };
  const double reach = (std::hypot(hw, hh) + quiet) * scale + 2;
  for (int y = std::max(0, int(cy - reach)); y < std::min(frame->h, int(cy + reach) + 1); ++y) {
    for (int x = std::max(0, int(cx - reach)); x < std::min(frame->w, int(cx + reach) + 1); ++x) {
      // 4x4 supersampling of the pixel's area.
      double sum = 0;
      int n = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const double px = x + (sx + 0.5) / 4 - cx, py = y + (sy + 0.5) / 4 - cy;
          const double u = (c * px + s * py) / scale + hw, v = (-s * px + c * py) / scale + hh;
          if (u < -quiet || v < -quiet || u >= code.w + quiet || v >= code.h + quiet) continue;
          ++n;
          const bool dark = u >= 0 && v >= 0 && u < code.w && v < code.h && code.at(int(u), int(v)) == 0;
          sum += dark ? ink : paper;
        }
      }
      if (n == 16)
        frame->at(x, y) = static_cast<uint8_t>(std::lround(sum / 16));
      else if (n > 0)
        frame->at(x, y) = static_cast<uint8_t>(std::lround((sum + (16 - n) * frame->at(x, y)) / 16));
    }
  }
  return {toFrame(0, 0), toFrame(code.w, 0), toFrame(code.w, code.h), toFrame(0, code.h)};
}

// Smooth texture: a scene for codes to sit in, and a code-free picture.
inline Grey Scene(int w, int h, unsigned seed) {
  Grey g(w, h, 0);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> f(0.002, 0.05), ph(0, 6.283);
  const double f1 = f(rng), f2 = f(rng), p1 = ph(rng), p2 = ph(rng);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.at(x, y) = static_cast<uint8_t>(128 + 50 * std::sin(f1 * x + p1) * std::cos(f2 * y + p2) + rng() % 9);
  return g;
}

inline void AddNoise(Grey* g, double sigma, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> n(0, sigma);
  for (uint8_t& v : g->p) v = static_cast<uint8_t>(std::min(255.0, std::max(0.0, v + n(rng))));
}

// Brightness multiplied by a ramp from `left` to `right` across the picture.
inline void Shade(Grey* g, double left, double right) {
  for (int y = 0; y < g->h; ++y)
    for (int x = 0; x < g->w; ++x)
      g->at(x, y) = static_cast<uint8_t>(std::min(255.0, g->at(x, y) * (left + (right - left) * x / (g->w - 1))));
}

inline double Distance(Pt a, double x, double y) { return std::hypot(a.x - x, a.y - y); }

}  // namespace readertest
