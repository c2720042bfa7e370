#include "CodeSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Symbol.h"

namespace codeset {

const char* const kBackgroundsDir = "/usr/share/backgrounds";

namespace {

constexpr double kPi = 3.14159265358979323846;
double Rad(double deg) { return deg * kPi / 180; }

// The photographs, in a fixed order (a directory listing could change it).
const char* const kPhotos[] = {
    "Bridge_by_Sander_Klootwijk.jpg",     "Dragonfly_by_Bolly.jpg",          "Picture_0B_by_freespace.jpg",
    "Picture_1A_by_freespace.jpg",        "Wine_by_Jakkub_Mede.jpg",         "aitzgorri_by_Aitzol_Berasategi.jpg",
    "analogpattern_by_Peter_Nerlich.jpg", "free_by_Peter_Nerlich.jpg",       "friends_by_Aitzol_Berasategi.jpg",
    "greentock_by_Peter_Nerlich.jpg",     "life_by_Aitzol_Berasategi.jpg",   "picosdeeuropa_by_Aitzol_Berasategi.jpg",
    "seeding_by_Clements_Engelhardt.jpg", "sunset_by_Aitzol_Berasategi.jpg", "umang_by_Abhishek_Mudgal.jpg",
};
// Generate draws the photograph's index below this count, so adding or removing a name changes the
// backgrounds that existing seeds pick.
constexpr int kPhotoCount = static_cast<int>(sizeof kPhotos / sizeof kPhotos[0]);

struct Size {
  int w, h;
};

// ---- categories -------------------------------------------------------------

struct Category {
  const char* name;
  // Pictures are numbered from 0 to count - 1; in kFrames the short codes continue from count.
  int count;
};

const Category kFrames[] = {
    {"frame-clean", 12},       {"frame-blur", 16},  {"frame-noise", 16}, {"frame-rotation", 16},
    {"frame-perspective", 16}, {"frame-jpeg", 16},  {"frame-dark", 16},  {"frame-shading", 16},
    {"frame-lowcontrast", 16}, {"frame-combo", 20},
};
// Each frame category ends with this many short codes (3-character Code 128
// and Code 39, as on shelf and bin labels), under the category's damage.
constexpr int kShortCodes = 4;
// Light-on-dark QR codes about 130 pixels across, anywhere in a 1080p frame.
const Category kAddedFrames[] = {{"frame-inverted-small", 12}};
const Category kPhotoKinds[] = {
    {"photo-multi", 8},     {"photo-inverted", 6},    {"photo-rotated", 6},
    {"photo-small12mp", 6}, {"photo-lowcontrast", 6}, {"photo-tilted", 6},
};
const Category kFree[] = {{"free-texture", 40}, {"free-text", 40}, {"free-scene", 40}};
// The formats added after the first ones (Data Matrix, Aztec, PDF417, ITF,
// Codabar, UPC-E): frames under the damage of the frame category of the same
// name (fmt-frame-tilt: frame-perspective's), each frame's format in turn so
// that each category holds each format as often, and photos of mixed formats.
const Category kFormatFrames[] = {
    {"fmt-frame-clean", 24}, {"fmt-frame-rotation", 24}, {"fmt-frame-tilt", 24},    {"fmt-frame-blur", 24},
    {"fmt-frame-jpeg", 24},  {"fmt-frame-dark", 24},     {"fmt-frame-shading", 24}, {"fmt-frame-lowcontrast", 24},
};
const Category kFormatPhotos[] = {
    {"fmt-photo-multi", 8}, {"fmt-photo-inverted", 8}, {"fmt-photo-tilted", 6}, {"fmt-photo-small12mp", 6}};
const Kind kFormats[] = {Kind::DataMatrix, Kind::Aztec, Kind::Pdf417, Kind::Itf, Kind::Codabar, Kind::UpcE};
constexpr int kFormatCount = static_cast<int>(sizeof kFormats / sizeof kFormats[0]);

const Size kFrameSizes[] = {{1920, 1080}, {1280, 720}, {640, 480}};
const Size kPhotoSizes[] = {{1920, 1440}, {2560, 1920}, {3264, 2448}, {4000, 3000}};
// Repeated entries act as weights: of every eight pictures in a row, two each are 640x480,
// 1280x720 and 1920x1080, and one each is 1920x1440 and 4000x3000.
const Size kFreeSizes[] = {{640, 480},  {1280, 720}, {1920, 1080}, {1920, 1440},
                           {1280, 720}, {640, 480},  {1920, 1080}, {4000, 3000}};

// A string shorter than the prefix compares unequal, so no length check is needed.
bool StartsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// ---- payloads ---------------------------------------------------------------

std::string Pick(Rng& rng, const char* alphabet, int n) {
  const int k = static_cast<int>(std::strlen(alphabet));
  std::string s;
  for (int i = 0; i < n; ++i) s += alphabet[rng.Int(k)];
  return s;
}

const char* const kWords[] = {"camera", "gallery", "photo",  "light",  "river", "stone",  "garden", "window",
                              "market", "ticket",  "coffee", "orange", "north", "signal", "paper",  "silver"};

std::string Words(Rng& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ' ';
    // The 16 is the number of entries in kWords and has to change with it.
    s += kWords[rng.Int(16)];
  }
  return s;
}

// Text a QR code on a label or a screen carries; `room` limits its length.
std::string QrText(Rng& rng, int room) {
  const char* const kAlnum = "abcdefghijklmnopqrstuvwxyz0123456789";
  // With room 1 only the first four forms can come up, the longest being a 33-character address
  // (20 fixed characters and up to 13 drawn). More room adds the contact card, the network login
  // and the long address.
  switch (rng.Int(room > 1 ? 7 : 4)) {
    case 0: return "https://example.com/" + Pick(rng, kAlnum, 4 + rng.Int(10));
    case 1: return Pick(rng, "0123456789", 8 + rng.Int(20));
    case 2: return Words(rng, 2 + rng.Int(3));
    case 3: return "TAVO-" + Pick(rng, "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789", 6 + rng.Int(8));
    case 4:
      return "BEGIN:VCARD\nVERSION:3.0\nN:" + Pick(rng, "abcdefghij", 6) + ";Ana\nTEL:+34" +
             Pick(rng, "0123456789", 9) + "\nEND:VCARD";
    case 5: return "WIFI:S:" + Pick(rng, kAlnum, 8) + ";T:WPA;P:" + Pick(rng, kAlnum, 12) + ";;";
    default:
      return "https://example.org/" + Pick(rng, kAlnum, 6) + "/" + Words(rng, 3 + rng.Int(4)) +
             "?id=" + Pick(rng, "0123456789", 6);
  }
}

const char* const kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char* const kDigits = "0123456789";
const char* const kAlnumUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string Bytes(Rng& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(rng.Int(256));
  return s;
}

// An IATA-like boarding pass: the fixed fields, and with `long_form` the
// airline's conditional and security data (some 150 to 300 bytes in all).
std::string BoardingPass(Rng& rng, bool long_form) {
  static const char* const kAirports[] = {"LHR", "JFK", "MAD", "BCN", "CDG", "FRA", "AMS", "LIS", "SFO", "NRT"};
  std::string name = Pick(rng, kUpper, 3 + rng.Int(6)) + "/" + Pick(rng, kUpper, 3 + rng.Int(5));
  name.resize(20, ' ');
  std::string s = "M1" + name + "E" + Pick(rng, kAlnumUpper, 6) + " " + kAirports[rng.Int(10)] +
                  kAirports[rng.Int(10)] + Pick(rng, kUpper, 2) + " " + Pick(rng, kDigits, 4) + " " +
                  Pick(rng, kDigits, 3) + Pick(rng, "YJFCM", 1) + Pick(rng, kDigits, 3) + Pick(rng, "ABCDEF", 1) +
                  Pick(rng, kDigits, 4) + " 100";
  if (long_form)
    s += ">5" + Pick(rng, kAlnumUpper, 40 + rng.Int(60)) + "^1" + Pick(rng, kAlnumUpper, 60 + rng.Int(120));
  return s;
}

// GS1's check digit over the digits of `d` (weights 3, 1, ... from the right).
char Gs1Check(const std::string& d) {
  int sum = 0;
  for (size_t i = 0; i < d.size(); ++i) sum += (d[d.size() - 1 - i] - '0') * (i % 2 ? 1 : 3);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// A code of the added formats with the payload its use would carry; `room`
// (1 for a VGA frame) limits the longer ones.
bool MakeFormatSymbol(Kind kind, Rng& rng, int room, Symbol& out) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string data;
    switch (kind) {
      case Kind::DataMatrix:
        switch (rng.Int(4)) {
          case 0: {
            // A pharmacy or parts label: GTIN, expiry, batch, and a serial now and then.
            const std::string gtin = Pick(rng, "01", 1) + Pick(rng, kDigits, 12);
            std::vector<Gs1Element> e = {{"01", gtin + Gs1Check(gtin)},
                                         {"17", "2" + Pick(rng, "6789", 1) + Pick(rng, "01", 1) + Pick(rng, "012", 1) +
                                                    "1" + Pick(rng, "0123456789", 1)},
                                         {"10", Pick(rng, kAlnumUpper, 4 + rng.Int(7))}};
            if (rng.Chance(0.6)) e.push_back({"21", Pick(rng, kAlnumUpper, 6 + rng.Int(7))});
            if (MakeGs1DataMatrix(e, out)) return true;
            continue;
          }
          case 1: data = Bytes(rng, 8 + rng.Int(12 + 20 * room)); break;
          case 2: data = "SN:" + Pick(rng, kAlnumUpper, 8 + rng.Int(8)) + ";PN:" + Pick(rng, kDigits, 6); break;
          default: data = "https://example.com/p/" + Pick(rng, "abcdefghijklmnopqrstuvwxyz0123456789", 6 + rng.Int(10));
        }
        break;
      case Kind::Aztec:
        switch (rng.Int(3)) {
          case 0: data = BoardingPass(rng, room > 1 && rng.Chance(0.4)); break;
          case 1:
            data =
                "TKT" + Pick(rng, kDigits, 10) + "|" + Words(rng, 2) + "|" + Pick(rng, kAlnumUpper, 12 + rng.Int(20));
            break;
          default: data = Bytes(rng, 16 + rng.Int(20 + 40 * room));
        }
        break;
      case Kind::Pdf417:
        switch (rng.Int(3)) {
          case 0: data = BoardingPass(rng, room > 1 && rng.Chance(0.4)); break;
          case 1:
            data = "SHIP TO: " + Words(rng, 2) + "\n" + Pick(rng, kDigits, 5) + " " + Words(rng, 1) + "\nREF " +
                   Pick(rng, kAlnumUpper, 10) + "\nWT " + Pick(rng, kDigits, 2) + "KG";
            break;
          default: data = Bytes(rng, 12 + rng.Int(20 + 30 * room));
        }
        break;
      case Kind::Itf:
        // Mostly ITF-14 carton codes (packaging indicator 1-8), else an even count of digits.
        data = rng.Chance(0.7) ? Pick(rng, "12345678", 1) + Pick(rng, kDigits, 12)
                               : Pick(rng, kDigits, 6 + 2 * rng.Int(5));
        break;
      case Kind::Codabar: {
        // Library book and blood bag numbers: a start and a stop letter round digits.
        const std::string start = Pick(rng, "ABCD", 1);
        data = start + Pick(rng, kDigits, 8 + rng.Int(7)) + (rng.Chance(0.7) ? start : Pick(rng, "ABCD", 1));
        break;
      }
      case Kind::UpcE: data = "0" + Pick(rng, kDigits, 6); break;
      default: return false;
    }
    if (MakeSymbol(kind, data, 0, out)) return true;
  }
  return false;
}

bool MakeRandomSymbol(Kind kind, Rng& rng, int room, Symbol& out) {
  if (kind >= Kind::DataMatrix) return MakeFormatSymbol(kind, rng, room, out);
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string data;
    switch (kind) {
      case Kind::Qr: data = QrText(rng, room); break;
      // A first digit 1-8: no 978/979 (ISBN) and no leading 0 (UPC-A).
      case Kind::Ean13: data = Pick(rng, "12345678", 1) + Pick(rng, "0123456789", 11); break;
      case Kind::Ean8: data = Pick(rng, "0123456789", 7); break;
      case Kind::Code128:
        data =
            Pick(rng, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1) +
            Pick(rng, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-./", 4 + rng.Int(3 + 4 * room));
        break;
      case Kind::Code39: data = Pick(rng, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-", 4 + rng.Int(2 + 3 * room)); break;
      default: return false;
    }
    if (MakeSymbol(kind, data, rng.Int(4), out)) return true;
  }
  return false;
}

// Three letters and digits, as on a shelf or bin label.
bool MakeShortSymbol(Kind kind, Rng& rng, Symbol& out) {
  // Code 39 gets no lower-case letters because its character set has none. There is no second try
  // here: a refusal by MakeSymbol goes straight back to the caller.
  const char* const alphabet = kind == Kind::Code128 ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                                     : "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return MakeSymbol(kind, Pick(rng, alphabet, 3), 0, out);
}

// A QR code of version 2 or 3 (25 or 29 modules across), either as likely.
bool MakeSmallQr(Rng& rng, Symbol& out) {
  // The width is settled before any text is drawn; choosing it from whatever text came first would
  // favour one size. A QR code of version v is 17 + 4v modules wide, which gives 25 and 29.
  const int width = rng.Chance(0.5) ? 25 : 29;
  // Draws new texts until one happens to encode at the chosen width. Room 1 keeps them short;
  // after 64 misses the caller gets false.
  for (int attempt = 0; attempt < 64; ++attempt)
    if (MakeSymbol(Kind::Qr, QrText(rng, 1), rng.Int(4), out) && out.cols == width) return true;
  return false;
}

// ---- placing and drawing a label ---------------------------------------------

struct H3 {
  // A 3x3 projective matrix, row by row; the last row gives the divisor.
  double m[9];
  // Divides by z, so the point must not lie on the line where z is 0. Place turns down any view
  // that brings a label corner near it.
  void Apply(double u, double v, double& x, double& y) const {
    const double z = m[6] * u + m[7] * v + m[8];
    x = (m[0] * u + m[1] * v + m[2]) / z;
    y = (m[3] * u + m[4] * v + m[5]) / z;
  }
  // Returns the adjugate without dividing by the determinant. The missing factor multiplies all
  // three rows alike and cancels in Apply's division, so mapped points are exact although the
  // matrix is not normalised.
  H3 Inverse() const {
    const double* a = m;
    H3 r;
    r.m[0] = a[4] * a[8] - a[5] * a[7];
    r.m[1] = a[2] * a[7] - a[1] * a[8];
    r.m[2] = a[1] * a[5] - a[2] * a[4];
    r.m[3] = a[5] * a[6] - a[3] * a[8];
    r.m[4] = a[0] * a[8] - a[2] * a[6];
    r.m[5] = a[2] * a[3] - a[0] * a[5];
    r.m[6] = a[3] * a[7] - a[4] * a[6];
    r.m[7] = a[1] * a[6] - a[0] * a[7];
    r.m[8] = a[0] * a[4] - a[1] * a[3];
    return r;
  }
};

// Place reads the geometry and Draw the grey levels. The module size is a wish: Place may shrink
// the label to make it fit.
struct Look {
  double module = 3;  // pixels per module, seen face on
  double roll = 0, pitch = 0, yaw = 0;  // degrees
  double paper = 235, ink = 25;  // grey levels of the label
  bool inverted = false;  // light modules on a dark label
  double bar_height = 0;  // 1D: bar height in modules (0: chosen from the width)
};

struct Rect {
  double x0, y0, x1, y1;
};

struct Placed {
  H3 h;  // label plane (modules) -> picture pixels
  double u0, v0, u1, v1;  // the label's extent in modules
  double code_h;  // the code's height in modules
};

// Places the symbol's label inside `cell`, shrinking it until it fits.
bool Place(const Symbol& s, const Look& look, double focal, const Rect& cell, Rng& rng, Placed& out) {
  const double qx = s.linear ? 10 : 4, qy = s.linear ? 2 : 4, margin = 1.5;
  out.code_h = s.linear ? (look.bar_height > 0 ? look.bar_height : std::max(20.0, s.cols * 0.35))
                        : static_cast<double>(s.rows) * s.row_height;
  out.u0 = -qx - margin;
  out.v0 = -qy - margin;
  out.u1 = s.cols + qx + margin;
  out.v1 = out.code_h + qy + margin;
  const double uc = s.cols / 2.0, vc = out.code_h / 2.0;
  const double cr = std::cos(Rad(look.roll)), sr = std::sin(Rad(look.roll));
  const double cp = std::cos(Rad(look.pitch)), sp = std::sin(Rad(look.pitch));
  const double cy = std::cos(Rad(look.yaw)), sy = std::sin(Rad(look.yaw));
  // R = Rz(roll) * Ry(yaw) * Rx(pitch); only its first two columns matter.
  const double r11 = cr * cy, r21 = sr * cy, r31 = -sy;
  const double r12 = cr * sy * sp - sr * cp, r22 = sr * sy * sp + cr * cp, r32 = cy * sp;
  double m = look.module;
  for (int attempt = 0; attempt < 40; ++attempt) {
    // (u, v) -> X = m (u - uc), Y = m (v - vc) on a plane at distance f, projected.
    H3 h{{focal * r11 * m, focal * r12 * m, -focal * m * (r11 * uc + r12 * vc),  //
          focal * r21 * m, focal * r22 * m, -focal * m * (r21 * uc + r22 * vc),  //
          r31 * m, r32 * m, focal - m * (r31 * uc + r32 * vc)}};
    double minx = 1e18, miny = 1e18, maxx = -1e18, maxy = -1e18;
    bool behind = false;
    const double us[4] = {out.u0, out.u1, out.u1, out.u0}, vs[4] = {out.v0, out.v0, out.v1, out.v1};
    for (int i = 0; i < 4; ++i) {
      const double z = h.m[6] * us[i] + h.m[7] * vs[i] + h.m[8];
      if (z < focal * 0.2) behind = true;
      double x, y;
      h.Apply(us[i], vs[i], x, y);
      minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
    }
    const double room_x = (cell.x1 - cell.x0) - (maxx - minx) - 2, room_y = (cell.y1 - cell.y0) - (maxy - miny) - 2;
    if (!behind && room_x >= 0 && room_y >= 0) {
      const double tx = cell.x0 + 1 - minx + rng.Uniform() * room_x;
      const double ty = cell.y0 + 1 - miny + rng.Uniform() * room_y;
      for (int i = 0; i < 3; ++i) {
        h.m[i] += tx * h.m[6 + i];
        h.m[3 + i] += ty * h.m[6 + i];
      }
      out.h = h;
      return true;
    }
    m *= 0.92;
    if (m < 0.8) break;
  }
  return false;
}

// Draws the label (paper, quiet zone and modules) with 3x3 or 4x4 samples per
// pixel, and returns the code's truth.
Truth Draw(Image& im, const Symbol& s, const Look& look, const Placed& p) {
  const H3 inv = p.h.Inverse();
  double minx = 1e18, miny = 1e18, maxx = -1e18, maxy = -1e18;
  const double us[4] = {p.u0, p.u1, p.u1, p.u0}, vs[4] = {p.v0, p.v0, p.v1, p.v1};
  for (int i = 0; i < 4; ++i) {
    double x, y;
    p.h.Apply(us[i], vs[i], x, y);
    minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
  }
  const int x0 = std::max(0, static_cast<int>(std::floor(minx))), x1 = std::min(im.w, static_cast<int>(maxx) + 2);
  const int y0 = std::max(0, static_cast<int>(std::floor(miny))), y1 = std::min(im.h, static_cast<int>(maxy) + 2);
  const int k = look.module < 2.5 ? 4 : 3;
  const double light = look.inverted ? look.ink : look.paper, dark = look.inverted ? look.paper : look.ink;
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = im.Row(y);
    for (int x = x0; x < x1; ++x) {
      int in = 0, ink = 0;
      for (int j = 0; j < k; ++j) {
        for (int i = 0; i < k; ++i) {
          double u, v;
          inv.Apply(x + (i + 0.5) / k, y + (j + 0.5) / k, u, v);
          if (u < p.u0 || u >= p.u1 || v < p.v0 || v >= p.v1) continue;
          ++in;
          if (u < 0 || v < 0 || u >= s.cols || v >= p.code_h) continue;
          const int col = static_cast<int>(u);
          const int r = s.linear ? 0 : static_cast<int>(v) / s.row_height;
          ink += s.Dark(col, r);
        }
      }
      if (in == 0) continue;
      const double f = static_cast<double>(in) / (k * k);
      const double label = light + (dark - light) * ink / in;
      for (int c = 0; c < 3; ++c) {
        // A faint warm tint on the paper.
        const double tint = (c == 2) ? -4 : (c == 0 ? 2 : 0);
        const double v = row[x * 3 + c] * (1 - f) + (label + tint * (label / 255)) * f;
        row[x * 3 + c] = static_cast<uint8_t>(std::min(255.0, std::max(0.0, v + 0.5)));
      }
    }
  }
  Truth t;
  t.symbology = s.symbology;
  t.payload = s.payload;
  const double cu[4] = {0, static_cast<double>(s.cols), static_cast<double>(s.cols), 0};
  const double cv[4] = {0, 0, p.code_h, p.code_h};
  for (int i = 0; i < 4; ++i) p.h.Apply(cu[i], cv[i], t.quad[2 * i], t.quad[2 * i + 1]);
  return t;
}

// ---- backgrounds ---------------------------------------------------------------

// A flat surface (a desk, a wall, a box) with a soft gradient and grain.
Image Surface(int w, int h, Rng& rng) {
  const double base[3] = {rng.Uniform(60, 220), rng.Uniform(60, 220), rng.Uniform(60, 220)};
  Image im(w, h);
  // Each slope changes the brightness by at most 15% at the picture's edges, so g stays between
  // 0.7 and 1.3 and only the upper end needs clamping.
  const double gx = rng.Uniform(-0.3, 0.3), gy = rng.Uniform(-0.3, 0.3);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = im.Row(y);
    for (int x = 0; x < w; ++x) {
      const double g = 1 + gx * (x / static_cast<double>(w) - 0.5) + gy * (y / static_cast<double>(h) - 0.5);
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = static_cast<uint8_t>(std::min(255.0, base[c] * g));
    }
  }
  // Noise first and blur second turns single-pixel specks into soft grain; the other way round
  // they would stay sharp.
  AddNoise(im, rng.Uniform(3, 10), rng);
  Blur(im, rng.Uniform(1, 3));
  return im;
}

// Pseudo-text: rows of stroke glyphs, as on a page, a sign or a package.
void DrawText(Image& im, const Rect& area, double size, double ink, Rng& rng) {
  const double step = size * 0.7, line = size * 1.5;
  const int thick = std::max(1, static_cast<int>(size / 8));
  for (double y = area.y0; y + size < area.y1; y += line) {
    for (double x = area.x0; x + step < area.x1; x += step) {
      if (rng.Chance(0.15)) continue;  // spaces
      const int strokes = 1 + rng.Int(3);
      for (int s = 0; s < strokes; ++s) {
        // Strokes start and end within the left 60% of the cell, which leaves a gap before the
        // next glyph.
        const double ax = x + rng.Uniform(0, step * 0.6), ay = y + rng.Uniform(0, size);
        const double bx = x + rng.Uniform(0, step * 0.6), by = y + rng.Uniform(0, size);
        // At least as many steps as the longer side of the stroke has pixels, so the line has no
        // gaps. The added 1 also prevents a division by zero for a stroke of no length.
        const int n = static_cast<int>(std::max(std::fabs(bx - ax), std::fabs(by - ay))) + 1;
        for (int i = 0; i <= n; ++i) {
          const int px = static_cast<int>(ax + (bx - ax) * i / n), py = static_cast<int>(ay + (by - ay) * i / n);
          for (int dy = 0; dy < thick; ++dy)
            for (int dx = 0; dx < thick; ++dx) {
              const int qx = px + dx, qy = py + dy;
              // Thick strokes can reach past the area, so each pixel is checked against the
              // picture.
              if (qx < 0 || qy < 0 || qx >= im.w || qy >= im.h) continue;
              uint8_t* p = im.Row(qy) + qx * 3;
              p[0] = p[1] = p[2] = static_cast<uint8_t>(ink);
            }
        }
      }
    }
  }
}

// Code-free textures: stripes of random widths, gratings, tiles, blotches.
Image Texture(int w, int h, Rng& rng) {
  Image im(w, h);
  // The stripe and tile tables below are filled for every kind, used or not, so they are part of
  // the random sequence even in pictures that show neither.
  const int kind = rng.Int(4);
  const double lo = rng.Uniform(10, 90), hi = rng.Uniform(150, 250);
  const double angle = rng.Chance(0.5) ? 0 : rng.Uniform(0, kPi);
  const double ca = std::cos(angle), sa = std::sin(angle);
  // Holds runs of equal 0 or 1 values. An entry covers two pixels across the stripes, because the
  // lookup halves u, so runs of 1 to 6 entries in kind 0 make stripes 2 to 12 pixels wide.
  std::vector<uint8_t> stripes(static_cast<size_t>(w + h) * 2);
  for (size_t i = 0; i < stripes.size();) {
    const int run = 1 + rng.Int(kind == 0 ? 6 : 3);
    const uint8_t v = static_cast<uint8_t>(rng.Int(2));
    for (int r = 0; r < run && i < stripes.size(); ++r) stripes[i++] = v;
  }
  const double period = rng.Uniform(3, 24), cell = rng.Uniform(2, 10);
  // A tile is at least 2 pixels wide, so w / 2 + 2 by h / 2 + 2 entries are enough for any tile
  // size drawn.
  std::vector<uint8_t> tiles(static_cast<size_t>(w / 2 + 2) * (h / 2 + 2));
  for (uint8_t& t : tiles) t = static_cast<uint8_t>(rng.Int(2));
  const int tw = static_cast<int>(w / cell) + 2;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = im.Row(y);
    for (int x = 0; x < w; ++x) {
      const double u = x * ca + y * sa + w + h;  // never negative
      double v = 0;
      switch (kind) {
        case 0: v = stripes[static_cast<size_t>(u * 0.5) % stripes.size()]; break;
        case 1: v = 0.5 + 0.5 * std::sin(2 * kPi * u / period + 3 * std::sin(y * 0.01)); break;
        case 2: {
          const size_t ti = static_cast<size_t>(y / cell) * tw + static_cast<size_t>(x / cell);
          v = tiles[ti % tiles.size()];
          break;
        }
        default: v = 0.5 + 0.25 * std::sin(x * 0.05 + std::sin(y * 0.031) * 4) + 0.25 * std::sin(y * 0.043); break;
      }
      // All four patterns give v between 0 and 1, so the grey stays between lo and hi.
      const uint8_t g = static_cast<uint8_t>(lo + (hi - lo) * v);
      row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = g;
    }
  }
  return im;
}

// ---- damage ----------------------------------------------------------------------

struct Damage {
  // These defaults are neutral, and Finish skips Light altogether while all four hold them.
  double gain = 1, gx = 0, gy = 0, vig = 0;
  bool shadow = false;
  // Read only while shadow is true: a point on the edge, its angle, the shade and the softness.
  double sx = 0, sy = 0, sangle = 0, shade = 1, soft = 1;
  double contrast = 1;
  double blur = 0, motion = 0, motion_angle = 0;
  double noise = 0;
  // Qualities of extra JPEG rounds, applied in this order before the final encoding.
  std::vector<int> recompress;
  int quality = 92;
};

// The order follows how a photo comes about: light, shadow and contrast in the scene, then blur
// and motion, then noise, then JPEG. Noise added before the blur would be smoothed away. The image
// is changed in place, and an empty result means encoding failed.
std::vector<uint8_t> Finish(Image& im, const Damage& d, Rng& rng) {
  if (d.gain != 1 || d.gx != 0 || d.gy != 0 || d.vig != 0) Light(im, d.gain, d.gx, d.gy, d.vig);
  if (d.shadow) Shadow(im, d.sx, d.sy, d.sangle, d.shade, d.soft);
  if (d.contrast != 1) Contrast(im, 128, d.contrast);
  Blur(im, d.blur);
  MotionBlur(im, d.motion, d.motion_angle);
  AddNoise(im, d.noise, rng);
  for (int q : d.recompress) Recompress(im, q);
  return EncodeJpeg(im, d.quality);
}

// The mild damage each picture starts with; Generate then overwrites the fields its category cares
// about. The final JPEG quality lies between 88 and 95.
Damage Camera(Rng& rng) {
  Damage d;
  d.blur = rng.Uniform(0.4, 0.8);
  d.noise = rng.Uniform(1, 3);
  d.vig = rng.Uniform(0, 0.3);
  d.quality = 88 + rng.Int(8);
  return d;
}

}  // namespace

// ---- the set ---------------------------------------------------------------------

CodeSet::CodeSet(std::string backgrounds_dir, uint64_t seed) : dir_(std::move(backgrounds_dir)) {
  // Pictures added after the set's first version number their seeds on their
  // own, so that the first version's pictures keep their seeds and content.
  uint64_t first = 0, added = 0;
  auto add = [&](const char* category, int from, int to, const Size* sizes, int nsizes, int offset, bool later,
                 bool short_code) {
    for (int i = from; i < to; ++i) {
      Spec s;
      char name[96];
      std::snprintf(name, sizeof name, "%s-%02d.jpg", category, i);
      s.name = name;
      s.category = category;
      const Size z = sizes[(i + offset) % nsizes];
      s.w = z.w;
      s.h = z.h;
      s.index = i;
      s.short_code = short_code;
      s.seed = later ? MixSeed(seed, (uint64_t{1} << 32) + added++) : MixSeed(seed, first++);
      specs_.push_back(s);
    }
  };
  auto add_first = [&](const Category& c, const Size* sizes, int nsizes, int offset) {
    add(c.name, 0, c.count, sizes, nsizes, offset, false, false);
  };
  int offset = 0;
  for (const Category& c : kFrames) {
    add_first(c, kFrameSizes, 3, offset);
    add(c.name, c.count, c.count + kShortCodes, kFrameSizes, 3, offset, true, true);
    ++offset;
  }
  for (const Category& c : kAddedFrames) {
    const Size hd[] = {{1920, 1080}};
    add(c.name, 0, c.count, hd, 1, 0, true, false);
  }
  for (const Category& c : kPhotoKinds)
    if (StartsWith(c.name, "photo-small12mp")) {
      const Size big[] = {{4000, 3000}};
      add_first(c, big, 1, 0);
    } else {
      add_first(c, kPhotoSizes, 3, offset++);  // up to 3264 x 2448: 12 MP is its own category
    }
  for (const Category& c : kFree) add_first(c, kFreeSizes, 8, offset++);
  for (const Category& c : kFormatFrames) add(c.name, 0, c.count, kFrameSizes, 3, offset++, true, false);
  for (const Category& c : kFormatPhotos)
    if (StartsWith(c.name, "fmt-photo-small12mp")) {
      const Size big[] = {{4000, 3000}};
      add(c.name, 0, c.count, big, 1, 0, true, false);
    } else {
      add(c.name, 0, c.count, kPhotoSizes, 3, offset++, true, false);
    }
}

std::vector<size_t> CodeSet::Small() const {
  std::vector<size_t> out;
  int shorts = 0;
  for (size_t i = 0; i < specs_.size(); ++i) {
    const Spec& s = specs_[i];
    if (StartsWith(s.category, "fmt-")) {
      // Each added format once in the clean frames and once in the JPEG ones, and one mixed photo.
      const bool frame = s.category == "fmt-frame-clean" || s.category == "fmt-frame-jpeg";
      if ((frame && s.index < kFormatCount) || (s.category == "fmt-photo-multi" && s.index == 0)) out.push_back(i);
      continue;
    }
    if (s.short_code) {
      if (shorts++ < 2) out.push_back(i);  // frame-clean's first Code 128 and Code 39
      continue;
    }
    const bool frame = StartsWith(s.category, "frame-"), photo = StartsWith(s.category, "photo-");
    const int keep = s.category == "frame-inverted-small" ? 1 : frame ? 2 : photo ? 1 : 2;
    const bool big = static_cast<int64_t>(s.w) * s.h > 9000000 && s.category != "photo-small12mp";
    if (s.index < keep && !big) out.push_back(i);
  }
  return out;
}

// Decodes each photograph once and keeps it in backgrounds_. The pointer returned belongs to that
// store, so callers must not free it. A failure is not stored, and the next call tries the file
// again.
const Image* CodeSet::Background(int which, std::string& error) {
  auto it = backgrounds_.find(which);
  if (it != backgrounds_.end()) return &it->second;
  const std::string path = dir_ + "/" + kPhotos[which];
  std::vector<uint8_t> bytes;
  Image im;
  if (ReadFile(path, bytes)) im = DecodeJpeg(bytes, 2800);
  // Covers both an unreadable file and one that does not decode, as im is still empty in either
  // case.
  if (im.w == 0) {
    error = path + ": cannot read the background photograph (Debian package lomiri-wallpapers-16.04)";
    return nullptr;
  }
  return &(backgrounds_[which] = std::move(im));
}

bool CodeSet::Generate(const Spec& spec, Picture& out, std::string& error) {
  Rng rng(spec.seed);
  out = Picture();
  out.spec = spec;
  const int W = spec.w, H = spec.h;
  // The added formats' categories take the damage of the first categories of the same name.
  const bool fmt = StartsWith(spec.category, "fmt-");
  const std::string cat = !fmt                                ? spec.category
                          : spec.category == "fmt-frame-tilt" ? std::string("frame-perspective")
                                                              : spec.category.substr(4);

  // Background: a cut from a photograph at some scale, or a plain surface.
  Image im;
  const bool free = StartsWith(cat, "free-");
  const bool use_photo = (cat == "free-scene") || (cat == "free-texture" ? rng.Chance(0.5) : rng.Chance(0.75));
  if (use_photo) {
    const Image* bg = Background(rng.Int(kPhotoCount), error);
    if (bg == nullptr) return false;
    const double aspect = static_cast<double>(W) / H;
    double scale = cat == "free-texture" ? rng.Uniform(0.08, 0.3) : rng.Uniform(0.3, 1.0);
    double cw = bg->w * scale, ch = cw / aspect;
    if (ch > bg->h * scale) ch = bg->h * scale, cw = ch * aspect;
    const double cx = rng.Uniform(0, bg->w - cw), cy = rng.Uniform(0, bg->h - ch);
    im = Resample(*bg, cx, cy, cw, ch, W, H);
  } else if (cat == "free-texture") {
    im = Texture(W, H, rng);
  } else {
    im = Surface(W, H, rng);
  }

  const double focal = 1.1 * std::max(W, H);
  const double scale = std::sqrt(static_cast<double>(W) * H / (1920.0 * 1080.0));
  Damage d = Camera(rng);

  if (free) {
    if (cat == "free-text") {
      // A page or a sign: a light panel of text, or text straight on the scene.
      Rect r{rng.Uniform(0, W * 0.3), rng.Uniform(0, H * 0.3), 0, 0};
      r.x1 = r.x0 + rng.Uniform(W * 0.4, W * 0.7);
      r.y1 = r.y0 + rng.Uniform(H * 0.4, H * 0.7);
      const bool panel = rng.Chance(0.7);
      if (panel) {
        const uint8_t paper = static_cast<uint8_t>(rng.Uniform(190, 245));
        for (int y = static_cast<int>(r.y0); y < static_cast<int>(r.y1); ++y)
          for (int x = static_cast<int>(r.x0); x < static_cast<int>(r.x1); ++x) {
            uint8_t* p = im.Row(y) + x * 3;
            p[0] = p[1] = p[2] = paper;
          }
      }
      DrawText(im, r, rng.Uniform(8, 48) * std::max(1.0, scale * 0.7), rng.Uniform(10, 70), rng);
    }
    d.blur = rng.Uniform(0.4, 1.5);
    d.noise = rng.Uniform(1, 8);
    if (rng.Chance(0.3)) d.gain = rng.Uniform(0.2, 0.6);
    if (rng.Chance(0.2)) d.recompress.push_back(30 + rng.Int(40));
    out.jpeg = Finish(im, d, rng);
    if (out.jpeg.empty()) error = "cannot encode " + spec.name;
    return !out.jpeg.empty();
  }

  // The codes: kinds, sizes and views.
  struct Item {
    Symbol sym;
    Look look;
  };
  std::vector<Item> items;
  auto frame_kind = [&](int i) {
    return fmt ? kFormats[i % kFormatCount] : static_cast<Kind>(std::vector<int>{0, 1, 3, 4}[i % 4]);
  };
  const bool photo = StartsWith(cat, "photo-");
  const int room = W >= 1280 ? 2 : 1;
  auto module_for = [&](const Symbol& s, double qr_lo, double qr_hi, double bar_lo, double bar_hi) {
    return s.linear ? rng.Uniform(bar_lo, bar_hi) : rng.Uniform(qr_lo, qr_hi);
  };
  auto look_for = [&](const Symbol& s) {
    Look l;
    l.module = photo ? module_for(s, 3, 8, 2, 4) * scale * 0.75 : module_for(s, 2.2, 6, 1.5, 3.2);
    l.roll = rng.Uniform(-8, 8) + (s.linear ? 0 : 90 * rng.Int(4));
    l.pitch = rng.Uniform(-10, 10);
    l.yaw = rng.Uniform(-10, 10);
    l.paper = rng.Uniform(215, 250);
    l.ink = rng.Uniform(10, 45);
    return l;
  };
  auto any_angle_1d = [&](Look& l, double share) {
    if (rng.Chance(share))
      l.roll = rng.Uniform(0, 360);
    else
      l.roll = 90 * rng.Int(4) + rng.Uniform(-8, 8);
  };
  auto low_contrast = [&](Look& l) {
    l.paper = rng.Uniform(150, 215);
    l.ink = l.paper - rng.Uniform(22, 50);
  };
  // The added 2D formats as a phone sees them: 3 to 8 pixels a module in
  // frames, PDF417's narrower ones 2 to 4; fewer in photos (`k` scales them).
  auto format_module = [&](Look& l, const Symbol& s, double k) {
    if (s.kind == Kind::Pdf417)
      l.module = rng.Uniform(2, 4) * k;
    else if (!s.linear)
      l.module = rng.Uniform(3, 8) * k;
  };
  auto tilt = [&](Look& l, double lo, double hi) {
    const double mag = rng.Uniform(lo, hi), dir = rng.Uniform(0, 2 * kPi);
    l.pitch = mag * std::cos(dir);
    l.yaw = mag * std::sin(dir);
  };

  if (!photo) {
    Item it;
    const bool small_inverted = cat == "frame-inverted-small";
    // Short codes alternate, Code 128 first (every category has an even count before them).
    const bool made = spec.short_code ? MakeShortSymbol(spec.index % 2 ? Kind::Code39 : Kind::Code128, rng, it.sym)
                      : small_inverted
                          ? MakeSmallQr(rng, it.sym)
                          : MakeRandomSymbol(frame_kind(spec.index + static_cast<int>(cat.size())), rng, room, it.sym);
    if (!made) {
      error = "cannot encode a code for " + spec.name;
      return false;
    }
    Look& l = it.look;
    l = look_for(it.sym);
    if (fmt) format_module(l, it.sym, 1);
    if (cat == "frame-blur") {
      if (rng.Chance(0.3)) {
        d.motion = l.module * rng.Uniform(1.2, 2.2);
        d.motion_angle = rng.Uniform(0, kPi);
      } else {
        d.blur = l.module * rng.Uniform(0.3, 0.55);
      }
    } else if (cat == "frame-noise") {
      d.noise = rng.Uniform(3, 8);
    } else if (cat == "frame-rotation") {
      // Every fifth frame turns its 1D code to any angle; the others stay near an axis.
      if (it.sym.linear)
        any_angle_1d(l, fmt ? 0.5 : spec.index % 5 == 1 ? 1.0 : 0.0);
      else
        l.roll = rng.Uniform(0, 360);
    } else if (cat == "frame-perspective") {
      tilt(l, 20, 50);
      l.roll = rng.Uniform(-20, 20) + (it.sym.linear ? 0 : 90 * rng.Int(4));
    } else if (cat == "frame-jpeg") {
      d.recompress = {20 + rng.Int(20)};
      if (rng.Chance(0.5)) d.recompress.push_back(25 + rng.Int(20));
      d.quality = 30 + rng.Int(30);
    } else if (cat == "frame-dark") {
      d.gain = rng.Uniform(0.14, 0.3);
      d.noise = rng.Uniform(1.5, 4);
    } else if (cat == "frame-shading") {
      // Handled after placing: the shadow edge crosses the code.
    } else if (cat == "frame-lowcontrast") {
      if (rng.Chance(0.5))
        low_contrast(l);
      else
        d.contrast = rng.Uniform(0.18, 0.35);
    } else if (cat == "frame-combo") {
      // Two or three milder kinds of damage together.
      int picked = 0;
      const int kinds = 2 + rng.Int(2);
      for (int k = 0; picked < kinds && k < 50; ++k) {
        switch (rng.Int(8)) {
          case 0: d.blur = l.module * rng.Uniform(0.25, 0.45), ++picked; break;
          case 1: d.noise = rng.Uniform(4, 9), ++picked; break;
          case 2:
            if (it.sym.linear)
              any_angle_1d(l, 0.15);
            else
              l.roll = rng.Uniform(0, 360);
            ++picked;
            break;
          case 3: tilt(l, 15, 35), ++picked; break;
          case 4: d.recompress = {30 + rng.Int(20)}, ++picked; break;
          case 5: d.gain = rng.Uniform(0.25, 0.45), ++picked; break;
          case 6: d.gx = rng.Uniform(-1.2, 1.2), d.gy = rng.Uniform(-1.2, 1.2), d.vig = 0.5, ++picked; break;
          default: low_contrast(l), l.ink = l.paper - rng.Uniform(40, 70), ++picked; break;
        }
      }
    } else if (small_inverted) {
      // About 4.5 pixels a module, light on a dark label, under mild blur, noise and JPEG.
      l.module = rng.Uniform(4, 5);
      l.inverted = true;
      d.blur = rng.Uniform(0.5, 0.9);
      d.noise = rng.Uniform(2, 4);
      d.quality = 65 + rng.Int(25);
      if (rng.Chance(0.3)) d.recompress.push_back(55 + rng.Int(25));
    }
    items.push_back(it);
  } else {
    int n = fmt ? 3 : 2;
    if (cat == "photo-multi") n = 3 + rng.Int(2);
    for (int i = 0; i < n; ++i) {
      Item it;
      Kind kind = fmt ? kFormats[rng.Int(kFormatCount)] : static_cast<Kind>(rng.Int(5));
      // Light on dark: a QR code on a screen, or a Data Matrix etched in metal.
      if (cat == "photo-inverted" && i == 0) kind = fmt ? Kind::DataMatrix : Kind::Qr;
      if (!MakeRandomSymbol(kind, rng, room, it.sym)) {
        error = "cannot encode a code for " + spec.name;
        return false;
      }
      Look& l = it.look;
      l = look_for(it.sym);
      if (cat == "photo-inverted" && i == 0) l.inverted = true;
      if (cat == "photo-rotated") {
        if (it.sym.linear)
          any_angle_1d(l, 0.35);
        else
          l.roll = rng.Uniform(0, 360);
      }
      if (fmt) format_module(l, it.sym, scale * 0.6);
      if (cat == "photo-small12mp") l.module = module_for(it.sym, 1.8, 3.0, 1.3, 2.2);
      if (fmt && cat == "photo-inverted" && i == 0) {
        // Etched: grey metal, its marks a little lighter.
        l.paper = rng.Uniform(130, 200);
        l.ink = rng.Uniform(45, 95);
      }
      if (cat == "photo-lowcontrast") low_contrast(l), l.ink = l.paper - rng.Uniform(30, 60);
      if (cat == "photo-tilted") tilt(l, 30, 55);
      items.push_back(it);
    }
    d.blur = rng.Uniform(0.6, 1.0);
    d.noise = rng.Uniform(2, 4);
    d.vig = rng.Uniform(0.2, 0.4);
    d.quality = 85 + rng.Int(9);
  }

  // Place the labels in separate cells of a grid, so that none overlaps.
  const int n = static_cast<int>(items.size());
  const int cols = n == 1 ? 1 : 2, rows = (n + cols - 1) / cols;
  std::vector<int> cells(cols * rows);
  for (int i = 0; i < cols * rows; ++i) cells[i] = i;
  for (int i = cols * rows - 1; i > 0; --i) std::swap(cells[i], cells[rng.Int(i + 1)]);
  for (int i = 0; i < n; ++i) {
    const int c = cells[i] % cols, r = cells[i] / cols;
    const Rect cell{W * c / static_cast<double>(cols), H * r / static_cast<double>(rows),
                    W * (c + 1) / static_cast<double>(cols), H * (r + 1) / static_cast<double>(rows)};
    Placed p;
    if (!Place(items[i].sym, items[i].look, focal, cell, rng, p)) {
      error = "cannot place a code in " + spec.name;
      return false;
    }
    out.truths.push_back(Draw(im, items[i].sym, items[i].look, p));
  }

  if (cat == "frame-shading") {
    const Truth& t = out.truths[0];
    const double cx = (t.quad[0] + t.quad[4]) / 2, cy = (t.quad[1] + t.quad[5]) / 2;
    if (rng.Chance(0.5)) {
      d.shadow = true;
      d.sx = cx + rng.Uniform(-0.2, 0.2) * std::fabs(t.quad[4] - t.quad[0]);
      d.sy = cy + rng.Uniform(-0.2, 0.2) * std::fabs(t.quad[5] - t.quad[1]);
      d.sangle = rng.Uniform(0, 2 * kPi);
      d.shade = rng.Uniform(0.2, 0.45);
      d.soft = rng.Uniform(3, 40);
    } else {
      d.gx = rng.Sign() * rng.Uniform(1.0, 1.6);
      d.gy = rng.Sign() * rng.Uniform(0.5, 1.6);
      d.vig = rng.Uniform(0.3, 0.7);
      d.gain = rng.Uniform(0.8, 1.1);
    }
  }
  out.jpeg = Finish(im, d, rng);
  if (out.jpeg.empty()) {
    error = "cannot encode " + spec.name;
    return false;
  }
  return true;
}

// ---- truth files -----------------------------------------------------------------

std::string Hex(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string s;
  // Going through the bytes as unsigned char keeps both indexes between 0 and 15; a plain char
  // could be negative for bytes from 0x80 up. The letter A becomes 41.
  for (unsigned char c : bytes) s += kDigits[c >> 4], s += kDigits[c & 15];
  return s;
}

// Reverses Hex and accepts only what it writes: "4f" is read, "4F" is refused. After a failure at
// a bad digit, bytes holds what was decoded up to there.
bool Unhex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2) return false;
  bytes.clear();
  auto val = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int a = val(hex[i]), b = val(hex[i + 1]);
    if (a < 0 || b < 0) return false;
    bytes += static_cast<char>(a * 16 + b);
  }
  return true;
}

// Must name the same twelve columns, in the same order, as TruthLines writes.
std::string TruthHeader() { return "file\tcategory\tsymbology\thex\tx0\ty0\tx1\ty1\tx2\ty2\tx3\ty3\n"; }

std::string TruthLines(const Picture& p) {
  std::string s;
  char buf[256];
  // A picture without codes still gets a line, with - for symbology and payload, so that a reader
  // of the table knows it exists and should yield nothing.
  if (p.truths.empty()) return p.spec.name + "\t" + p.spec.category + "\t-\t-\t0\t0\t0\t0\t0\t0\t0\t0\n";
  for (const Truth& t : p.truths) {
    // The payload is written as hex because it may hold line breaks, as the contact card does,
    // which would break up the table.
    s += p.spec.name + "\t" + p.spec.category + "\t" + t.symbology + "\t" + Hex(t.payload);
    for (double q : t.quad) {
      std::snprintf(buf, sizeof buf, "\t%.1f", q);
      s += buf;
    }
    s += "\n";
  }
  return s;
}

}  // namespace codeset
