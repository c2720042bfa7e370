// The census's blocks read by our own 2D decoders: each block cut out (rows
// copied together, as the decoders take no stride) and handed to them in
// turn: Data Matrix, Aztec, and in the still efforts PDF417 (its patterns'
// search along thousands of lines would cost the preview too much). The
// still efforts go on to the blocks thresholded, the stacked and dim
// blocks, and PDF417 over groups of bar regions. Work per block is the
// decoders' own bound (Data Matrix: at most twelve grids sampled; Aztec:
// six bullseyes, 36 grids; PDF417: its detector's lines, then four column
// counts of at most 360 lines); the preview also bounds the blocks' pixels.
#include <algorithm>
#include <cmath>
#include <vector>

#include "reader/Census.h"
#include "reader/Geometry.h"
#include "reader/Planes.h"
#include "reader/ReaderEngine.h"
#include "reader/aztec/Read.h"
#include "reader/datamatrix/Read.h"
#include "reader/pdf417/Read.h"

namespace TavoCamImgSDK {
namespace reader {

namespace {

// Preview: a block longer than this on a side is read on the halved copy
// (its modules are large enough there), and the blocks of one frame add up
// to no more than a 32nd of its pixels, or 256 x 256 in a smaller frame
// (halved ones count a quarter).
constexpr int kPreviewFullSide = 256;
constexpr double kPreviewBlockShare = 1.0 / 32;
constexpr double kPreviewBlockPixels = 256.0 * 256;
// Still efforts: joined bar regions tried as PDF417, and their largest side.
constexpr size_t kMaxJoinedBars = 4;
constexpr int kJoinedSide = 1024;

}  // namespace

bool Engine::ReadBlock(const Plane& from, int scale, const Candidate& c, bool preview, int pass,
                       std::vector<Found>* out, unsigned decoders) {
  const int x0 = std::max(0, c.x0 / scale), y0 = std::max(0, c.y0 / scale);
  const int x1 = std::min(from.width, c.x1 / scale), y1 = std::min(from.height, c.y1 / scale);
  if (x1 - x0 < 8 || y1 - y0 < 8) return false;
  const int w = x1 - x0, h = y1 - y0;
  block_.resize(static_cast<size_t>(w) * h);
  // The preview reads one way a frame: dark on light, or light on dark
  // (etched marks) turned dark on light (ReadBlocks picks the way).
  const bool flip = preview && blocks_inverted_;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = from.pixels + static_cast<size_t>(y0 + y) * from.width + x0;
    uint8_t* to = block_.data() + static_cast<size_t>(y) * w;
    if (flip) {
      for (int x = 0; x < w; ++x) to[x] = static_cast<uint8_t>(255 - row[x]);
    } else {
      std::copy_n(row, w, to);
    }
  }
  Plane crop{block_.data(), w, h};
  Buffer thresholded;
  if (decoders & kThresholded) {
    // Uneven light: each pixel against its neighbourhood's mean.
    Threshold(crop, kThresholdRadius, kThresholdOffset, &thresholded);
    crop = thresholded.plane;
  }
  Found f;
  f.pass = pass;
  Point q[4];
  DataMatrixContent dm;
  AztecContent az;
  Pdf417Content pdf;
  if (preview) decoders &= ~kPdf417;
  if ((decoders & kDataMatrix) && ReadDataMatrix(crop, &dm, q, nullptr, !preview)) {
    f.type = kSymbolDataMatrix;
    f.bytes = dm.bytes;
    f.gs1 = dm.gs1;
  } else if ((decoders & kAztec) && ReadAztec(crop, &az, q, nullptr, !preview)) {
    f.type = kSymbolAztec;
    f.bytes = az.bytes;
    f.gs1 = az.gs1;
  } else if ((decoders & kPdf417) && ReadPdf417(crop, &pdf, q)) {
    f.type = ZBAR_PDF417;
    f.bytes = pdf.bytes;
  } else {
    return false;
  }
  // A halved copy's pixel (x, y) covers the input's 2x .. 2x + 2.
  for (int i = 0; i < 4; ++i)
    f.quad[i] = {scale * (q[i].x + x0) + 0.5 * (scale - 1), scale * (q[i].y + y0) + 0.5 * (scale - 1)};
  const size_t before = out->size();
  AddUnique(out, f, &input_);
  return out->size() > before;
}

void Engine::ReadBlocks(const Plane& plane, int pass, size_t most, bool preview, std::vector<Found>* out) {
  if (!census_) return;
  const auto centre = [](const Candidate& c) { return Point{0.5 * (c.x0 + c.x1), 0.5 * (c.y0 + c.y1)}; };
  const auto inside = [](const Candidate& c, Point p) {
    return p.x >= c.x0 && p.x < c.x1 && p.y >= c.y0 && p.y < c.y1;
  };
  // A block whose middle lies on a code already read is that code.
  const auto known = [&](const Candidate& c) {
    const Point m = centre(c);
    return std::any_of(out->begin(), out->end(), [&](const Found& f) { return Contains(f.quad, m); });
  };
  double budget = preview ? std::max(kPreviewBlockPixels, kPreviewBlockShare * plane.width * plane.height) : HUGE_VAL;
  size_t read = 0;
  const std::vector<Candidate>& blocks = census_->Blocks();
  for (const Candidate& c : blocks) {
    if (read >= most) break;
    if (known(c)) continue;
    const bool halve = preview && std::max(c.x1 - c.x0, c.y1 - c.y0) > kPreviewFullSide;
    const double pixels = static_cast<double>(c.x1 - c.x0) * (c.y1 - c.y0) * (halve ? 0.25 : 1.0);
    if (pixels > budget) continue;
    budget -= pixels;
    ++read;
    if (halve) {
      ReadBlock(census_->Half(), 2, c, true, pass, out);
    } else {
      ReadBlock(plane, 1, c, preview, pass, out);
    }
  }
  if (preview) {
    // A frame whose blocks read nothing reads the next one the other way; a
    // code read keeps its way, so a code held in view reads every frame.
    const bool any = std::any_of(out->begin(), out->end(), [&](const Found& f) { return f.pass == pass; });
    if (!any) blocks_inverted_ = !blocks_inverted_;
    return;
  }
  // The still-picture efforts: the blocks again, thresholded (uneven
  // light), as Data Matrix and Aztec.
  for (const Candidate& c : blocks)
    if (!known(c)) ReadBlock(plane, 1, c, false, pass, out, kDataMatrix | kAztec | kThresholded);
  // Then the stacked blocks and the dim ones, where no box about the same
  // was tried (a larger one gives a symbol whose edge cells were not busy
  // the room it needs). Boxes tried with PDF417 among their decoders, and
  // without it:
  std::vector<Candidate> tried(blocks.begin(), blocks.end()), triedDim;
  const auto area = [](const Candidate& b) { return static_cast<double>(b.x1 - b.x0) * (b.y1 - b.y0); };
  const auto among = [&](const std::vector<Candidate>& boxes, const Candidate& c) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const Candidate& b) {
      return inside(b, centre(c)) && inside(c, centre(b)) && 4 * area(c) <= 5 * area(b) && 4 * area(b) <= 5 * area(c);
    });
  };
  // Dim blocks are no longer than 4:1, as PDF417 seldom is.
  for (const bool dim : {false, true}) {
    read = 0;
    for (const Candidate& c : dim ? census_->DimBlocks(plane) : census_->StackedBlocks(plane)) {
      if (read >= most) break;
      if (known(c) || among(tried, c) || among(triedDim, c)) continue;
      ++read;
      (dim ? triedDim : tried).push_back(c);
      ReadBlock(plane, 1, c, false, pass, out, dim ? kDataMatrix | kAztec : kAllBlockDecoders);
    }
  }
  // Last, PDF417 over the census's bar regions joined where they overlap:
  // a stacked code's rows of codewords read as bars, and texture up to its
  // edge leaves no block closed around it. Regions on a code read already
  // are its own.
  std::vector<Candidate> joined;
  for (const Candidate& c : candidates_) {
    if (!c.bars || known(c)) continue;
    Candidate u = c;
    for (;;) {
      const auto meets = std::find_if(joined.begin(), joined.end(), [&](const Candidate& b) {
        return b.x0 < u.x1 && u.x0 < b.x1 && b.y0 < u.y1 && u.y0 < b.y1;
      });
      if (meets == joined.end()) break;
      u.x0 = std::min(u.x0, meets->x0), u.y0 = std::min(u.y0, meets->y0);
      u.x1 = std::max(u.x1, meets->x1), u.y1 = std::max(u.y1, meets->y1);
      joined.erase(meets);
    }
    joined.push_back(u);
  }
  read = 0;
  for (Candidate u : joined) {
    if (read >= kMaxJoinedBars) break;
    // At most kJoinedSide a side about its middle.
    const int cx = (u.x0 + u.x1) / 2, cy = (u.y0 + u.y1) / 2;
    if (u.x1 - u.x0 > kJoinedSide) u.x0 = cx - kJoinedSide / 2, u.x1 = u.x0 + kJoinedSide;
    if (u.y1 - u.y0 > kJoinedSide) u.y0 = cy - kJoinedSide / 2, u.y1 = u.y0 + kJoinedSide;
    if (known(u) || among(tried, u)) continue;
    ++read;
    ReadBlock(plane, 1, u, false, pass, out, kPdf417);
  }
}

}  // namespace reader
}  // namespace TavoCamImgSDK
