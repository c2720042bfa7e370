// The reader's passes, cheap ones first. zbar reads every plane; what changes
// from pass to pass is the plane it is given:
//   reduced    a halved copy of a large picture (most codes in a 12 MP photo
//              read there at a quarter of the cost);
//   plain      the picture as it is;
//   halved     a halved copy of a smaller picture: noise averages out;
//   sharpened  unsharp masking, for blur;
//   inverted   255 - p, for light codes on a dark ground;
//   thresholded each pixel black or white against the mean of its
//              neighbourhood: low contrast, uneven light, dark and soft
//              codes;
//   angled     bar-like regions (a cheap gradient census proposes them) cut
//              out at their own scale and turned so the bars stand upright,
//              smoothed along the bars: 1D codes at angles zbar's row and
//              column scan lines cannot cross whole;
//   zoom       busy regions cut out and enlarged: small QR modules.
// Passes after the plain one accept a 1D code only when zbar read it on at
// least two scan lines and on a sixth of the lines across its bars, which
// keeps texture and misreads of resampled bars out.
//
// Here: the pass order and zbar's scan of each plane. Planes.cc makes the
// planes, BarBoxes.cc measures the 1D boxes, Results.cc joins the results,
// Regions.cc runs the region passes, Geometry.cc holds what they share.
#include "reader/ReaderEngine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "reader/BarBoxes.h"
#include "reader/Census.h"
#include "reader/Geometry.h"
#include "reader/Planes.h"
#include "reader/Results.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

// Pictures above this many pixels are read first on a halved copy.
constexpr size_t kLargePixels = 5000000;

}  // namespace

// Below this many pixels on a side the census has too few cells to judge.
const int kCensusMinSide = 64;

namespace {}  // namespace

const SymbologyDefault kDefaultSymbologies[] = {
    {ZBAR_QRCODE, 1}, {ZBAR_EAN13, 13}, {ZBAR_EAN8, 8}, {ZBAR_CODE128, 3}, {ZBAR_CODE39, 3},
    {ZBAR_CODE93, 3}, {ZBAR_UPCE, 8},   {ZBAR_I25, 6},  {ZBAR_CODABAR, 4},
};
const size_t kDefaultSymbologyCount = sizeof kDefaultSymbologies / sizeof kDefaultSymbologies[0];

const char* SymbologyName(zbar_symbol_type_t type) {
  if (type == kSymbolDataMatrix) return "DataMatrix";
  if (type == kSymbolAztec) return "Aztec";
  return zbar_get_symbol_name(type);
}

const char* PassName(int pass) {
  static const char* const names[kPassCount] = {"reduced", "plain",  "inverted",  "thresholded", "angled",
                                                "zoom",    "halved", "sharpened", "preview",     "blocks"};
  return pass >= 0 && pass < kPassCount ? names[pass] : "?";
}

Affine Affine::After(const Affine& in) const {
  Affine r;
  r.a = a * in.a + b * in.d;
  r.b = a * in.b + b * in.e;
  r.c = a * in.c + b * in.f + c;
  r.d = d * in.a + e * in.d;
  r.e = d * in.b + e * in.e;
  r.f = d * in.c + e * in.f + f;
  return r;
}

namespace {

// A scanner for the default symbologies, or for `only` of them (the
// preview's crops: QR alone, or the 1D codes alone, skip the other
// decoders' work on every scan line).
enum class Kinds { kAll, kQr, kBars };
zbar_image_scanner_t* MakeScanner(Kinds kinds) {
  zbar_image_scanner_t* s = zbar_image_scanner_create();
  if (s == nullptr) return nullptr;
  zbar_image_scanner_set_config(s, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  for (size_t i = 0; i < kDefaultSymbologyCount; ++i) {
    const SymbologyDefault& d = kDefaultSymbologies[i];
    if ((kinds == Kinds::kQr) != (d.type == ZBAR_QRCODE) && kinds != Kinds::kAll) continue;
    zbar_image_scanner_set_config(s, d.type, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(s, d.type, ZBAR_CFG_MIN_LEN, d.minLength);
  }
  // The payload's own bytes, not a guess at their character set.
  zbar_image_scanner_set_config(s, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
  zbar_image_scanner_set_config(s, ZBAR_NONE, ZBAR_CFG_POSITION, 1);
  return s;
}

}  // namespace

Engine::Engine() {
  scanner_ = MakeScanner(Kinds::kAll);
  qr_scanner_ = MakeScanner(Kinds::kQr);
  bars_scanner_ = MakeScanner(Kinds::kBars);
}

Engine::~Engine() {
  for (zbar_image_scanner_t* s : {scanner_, qr_scanner_, bars_scanner_})
    if (s != nullptr) zbar_image_scanner_destroy(s);
}

void Engine::LineSteps(int columns, int rows) {
  zbar_image_scanner_set_config(scanner_, ZBAR_NONE, ZBAR_CFG_X_DENSITY, columns);
  zbar_image_scanner_set_config(scanner_, ZBAR_NONE, ZBAR_CFG_Y_DENSITY, rows);
  column_step_ = columns;
  row_step_ = rows;
}

void Engine::Scan(const Plane& plane, const Affine& toInput, int pass, bool strict, std::vector<Found>* out,
                  const Plane* measure) {
  if (plane.width < 1 || plane.height < 1) return;
  zbar_image_t* image = zbar_image_create();
  if (image == nullptr) throw std::bad_alloc();
  std::unique_ptr<zbar_image_t, void (*)(zbar_image_t*)> hold(image, zbar_image_destroy);
  zbar_image_set_format(image, 0x30303859);  // Y800
  zbar_image_set_size(image, static_cast<unsigned>(plane.width), static_cast<unsigned>(plane.height));
  zbar_image_set_data(image, plane.pixels, static_cast<unsigned long>(plane.width) * plane.height, nullptr);
  if (zbar_scan_image(using_ != nullptr ? using_ : scanner_, image) <= 0) return;
  std::vector<Point> points;
  for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s != nullptr; s = zbar_symbol_next(s)) {
    const zbar_symbol_type_t type = zbar_symbol_get_type(s);
    if (strict && type != ZBAR_QRCODE && zbar_symbol_get_quality(s) < 2) continue;
    // Enlarged crops are for small QR modules; their resampled bars misread.
    if (pass == kPassZoom && type != ZBAR_QRCODE) continue;
    Found f;
    f.type = type;
    f.pass = pass;
    f.quality = zbar_symbol_get_quality(s);
    f.gs1 = (zbar_symbol_get_modifiers(s) >> ZBAR_MOD_GS1) & 1u;
    f.bytes.assign(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
    const unsigned n = zbar_symbol_get_loc_size(s);
    points.clear();
    for (unsigned i = 0; i < n; ++i)
      points.push_back({double(zbar_symbol_get_loc_x(s, i)), double(zbar_symbol_get_loc_y(s, i))});
    if (type == ZBAR_QRCODE && n == 4) {
      // zbar gives top-left, bottom-left, bottom-right, top-right.
      static const int kOrder[4] = {0, 3, 2, 1};
      for (int i = 0; i < 4; ++i) f.quad[i] = toInput.Map(points[kOrder[i]].x, points[kOrder[i]].y);
      AddUnique(out, f, &input_);
      continue;
    }
    const std::vector<Box> boxes = BarBoxes(measure ? *measure : plane, points, zbar_symbol_get_orientation(s));
    double height = 0;
    for (const Box& b : boxes) height += std::hypot(b.quad[3].x - b.quad[0].x, b.quad[3].y - b.quad[0].y);
    // Lines skipped count as read where those around them read.
    int step = 1;
    if (using_ == nullptr) {
      const zbar_orientation_t o = zbar_symbol_get_orientation(s);
      step = o == ZBAR_ORIENT_UP || o == ZBAR_ORIENT_DOWN      ? row_step_
             : o == ZBAR_ORIENT_LEFT || o == ZBAR_ORIENT_RIGHT ? column_step_
                                                               : std::min(row_step_, column_step_);
    }
    f.support = f.quality * step / std::max(height, 1.0);
    // Later passes see resampled or remapped pixels: a true code reads on a
    // good share of the lines across its bars, a misread on a few.
    if (strict && f.support < 0.15) continue;
    if (!Plausible(f)) continue;
    if (NeedsQuietEnds(f)) {
      const bool isShort = IsShort(f);
      // Short codes not from inverted pixels (text reads light on dark),
      // resampled crops or enlarged ones.
      if (isShort && (pass == kPassInverted || pass == kPassAngled || pass == kPassZoom)) continue;
      const Plane& m = measure ? *measure : plane;
      const double modules = ModulesAcross(f);
      bool quiet = !isShort || f.quality >= 3;
      for (const Box& b : boxes) {
        // A crop's quiet zones are judged on the picture itself, as a read
        // of the whole picture would judge them.
        Point q[4];
        for (int i = 0; i < 4; ++i) q[i] = pass == kPassPreview ? toInput.Map(b.quad[i].x, b.quad[i].y) : b.quad[i];
        quiet = quiet && b.measured && QuietEnds(pass == kPassPreview ? input_ : m, q, 8 * Length(q) / modules);
        if (!quiet && isShort && pass == kPassPreview && !short_refused_) {
          // Where the preview may look once more, thresholded, with room
          // for the threshold's window.
          const Bounds r = BoundsOf(q);
          const double pad = kThresholdRadius;
          short_refused_ = true;
          refused_ = {r.x0 - pad, r.y0 - pad, r.x1 + pad, r.y1 + pad};
        }
      }
      if (!quiet) continue;
    }
    for (const Box& b : boxes) {
      f.measured = b.measured;
      for (int i = 0; i < 4; ++i) f.quad[i] = toInput.Map(b.quad[i].x, b.quad[i].y);
      AddUnique(out, f, &input_);
    }
  }
}

void Engine::Read(const Plane& plane, const Options& options, std::vector<Found>* out) {
  out->clear();
  input_ = plane;
  LineSteps(1, 1);  // as a pass that threw left them
  const auto enabled = [&](int pass) { return (options.passes >> pass) & 1u; };
  const auto done = [&]() { return !options.thorough && !out->empty(); };
  const Affine identity, fromHalf{2, 0, 0.5, 0, 2, 0.5};
  Buffer work, halved;
  const bool large = static_cast<size_t>(plane.width) * plane.height > kLargePixels;
  const bool halvable = std::min(plane.width, plane.height) >= 240;
  bool censused = false;
  if (!options.thorough && options.gate && !large && std::min(plane.width, plane.height) >= kCensusMinSide) {
    if (!census_) census_.reset(new Census);
    census_->Run(plane, &candidates_);
    if (!census_->AnySign()) return;
    censused = true;
    if (options.crops) {
      // Where the census proposes codes, crops read every way the passes
      // below would; for what it proposes no region for (heavy blur and
      // noise), the thresholded pass over the halved copy. The picture
      // itself is scanned whole (which alone costs what zbar does) only
      // when codes read and the crops' bounds left candidates unread: a
      // sheet of labels.
      const bool cut = ReadCandidates(plane, true, out);
      if (!out->empty() && !cut) return;
      if (out->empty()) {
        if (!enabled(kPassThresholded)) return;
        Threshold(census_->Half(), kThresholdRadius, kThresholdOffset, &work);
        Scan(work.plane, fromHalf, kPassThresholded, true, out);
        return;
      }
    }
  }
  // The census made the same halved copy already.
  if (halvable && !censused) Halve(plane, &halved);
  const Plane& half = censused ? census_->Half() : halved.plane;
  if (large && enabled(kPassReduced)) {
    Scan(half, fromHalf, kPassReduced, false, out);
    // Bars read at the halved copy's limit (a sheet of small labels) leave
    // their neighbours unread there: the picture itself reads them.
    if (done() && !ThinBars(*out, 3.0)) return;
  }
  if (enabled(kPassPlain)) {
    Scan(plane, identity, kPassPlain, false, out);
    if (done()) return;
  }
  if (!large && halvable && enabled(kPassHalved)) {
    Scan(half, fromHalf, kPassHalved, true, out);
    if (done()) return;
  }
  if (enabled(kPassSharpened)) {
    // Sharpening raises noise and texture into edges that keep every 1D
    // decoder busy; every other line each way read all that every line did
    // on our scored pictures, at half the cost.
    Sharpen(plane, &work);
    LineSteps(2, 2);
    Scan(work.plane, identity, kPassSharpened, true, out);
    LineSteps(1, 1);
    if (done()) return;
  }
  // Inverted codes in pictures from 720p up are looked for on the halved
  // copy, at a quarter of the cost.
  const bool onHalf = halvable && std::min(plane.width, plane.height) >= 700;
  const Plane& base = onHalf ? half : plane;
  const Affine& toInput = onHalf ? fromHalf : identity;
  if (enabled(kPassInverted)) {
    Invert(base, &work);
    Scan(work.plane, toInput, kPassInverted, true, out);
    if (done()) return;
  }
  if (enabled(kPassThresholded)) {
    // Every row (zbar's QR finder needs them for small modules), every
    // other column.
    Threshold(plane, kThresholdRadius, kThresholdOffset, &work);
    LineSteps(2, 1);
    Scan(work.plane, identity, kPassThresholded, true, out);
    LineSteps(1, 1);
    if (done()) return;
  }
  if (enabled(kPassAngled)) {
    ScanRegions(plane, kPassAngled, out);
    if (done()) return;
  }
  if (enabled(kPassZoom)) {
    ScanRegions(plane, kPassZoom, out);
    if (done()) return;
  }
  if (enabled(kPassBlocks) && std::min(plane.width, plane.height) >= kCensusMinSide) {
    if (!censused) {
      if (!census_) census_.reset(new Census);
      census_->Run(plane, &candidates_);
    }
    ReadBlocks(plane, kPassBlocks, Census::kMaxBlocks, false, out);
  }
}

}  // namespace reader
}  // namespace TavoCamImgSDK
