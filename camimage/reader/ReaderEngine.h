// The code reader's passes over a grey plane, and what they found. Internal.
#pragma once

#include <zbar.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TavoCamImgSDK {
namespace reader {

// zbar.h puts its C interface in namespace zbar when compiled as C++.
using namespace zbar;

// A grey plane whose rows follow each other with no gap (zbar takes no
// stride).
struct Plane {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

struct Point {
  double x = 0;
  double y = 0;
};

// Maps a pass's plane coordinates to the input's: x' = a x + b y + c,
// y' = d x + e y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
  Point Map(double x, double y) const { return {a * x + b * y + c, d * x + e * y + f}; }
  // This after `inner` (inner maps first).
  Affine After(const Affine& inner) const;
};

// The passes (numbered for the pass mask; the order they run in is that of
// ReaderEngine.cc's Read).
enum Pass : int {
  kPassReduced = 0,  // zbar on a halved copy (large pictures only)
  kPassPlain,  // zbar on the picture itself
  kPassInverted,  // light codes on dark ground
  kPassThresholded,  // black or white against the local mean: low contrast, uneven light, dark, soft
  kPassAngled,  // crops of bar-like regions turned upright: 1D codes at any angle
  kPassZoom,  // enlarged crops of busy regions: small QR modules
  kPassHalved,  // a halved copy of a smaller picture: noise
  kPassSharpened,  // unsharp masking: blur
  kPassPreview,  // crops of what the census proposes, read as the picture itself would be
  kPassBlocks,  // the census's blocks by our own 2D decoders (Data Matrix, Aztec, PDF417)
  kPassCount,
};
const char* PassName(int pass);

// Symbologies zbar lacks, read by our own decoders, numbered where zbar
// numbers none. PDF417 keeps zbar's number (its own decoder stays off).
constexpr zbar_symbol_type_t kSymbolDataMatrix = static_cast<zbar_symbol_type_t>(200);
constexpr zbar_symbol_type_t kSymbolAztec = static_cast<zbar_symbol_type_t>(201);
// The names results carry: zbar's, and ours for the two it lacks.
const char* SymbologyName(zbar_symbol_type_t type);
// 2D symbols, whose quad is the symbol's outer corners (otherwise a 1D
// code's bars' box).
inline bool IsMatrix(zbar_symbol_type_t type) {
  return type == ZBAR_QRCODE || type == ZBAR_PDF417 || type == kSymbolDataMatrix || type == kSymbolAztec;
}

// One code: zbar's symbology, the payload, the quad in input coordinates
// (top-left, top-right, bottom-right, bottom-left as the code reads) and the
// pass that found it.
struct Found {
  zbar_symbol_type_t type = ZBAR_NONE;
  std::string bytes;
  Point quad[4];
  int pass = 0;
  int quality = 0;  // zbar's: for 1D, the scan lines that read it
  double support = 1;  // 1D: that count over the bars' height in scan lines
  bool measured = true;  // 1D: the box is the bars' (not only zbar's points)
  bool gs1 = false;  // FNC1 in the first position: GS1 data, separators as 0x1D
};

struct Options {
  bool thorough = false;
  // Fast: a frame up to 5 megapixels in which the census sees nothing like
  // a code is not read further.
  bool gate = true;
  // Fast, on a frame where the census saw signs of a code: read in crops
  // around its candidates instead of whole-picture passes.
  bool crops = true;
  uint32_t passes = (1u << kPassCount) - 1;  // bit i: pass i may run
};

// Owns the zbar scanner and the scratch planes of one reader; one thread at
// a time. Everything here may throw std::bad_alloc; the public class catches.
class Census;
struct Candidate;

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // False when zbar's scanner could not be created.
  bool Ready() const { return scanner_ != nullptr && qr_scanner_ != nullptr && bars_scanner_ != nullptr; }

  // Reads every code of `plane` into `out` (cleared first).
  void Read(const Plane& plane, const Options& options, std::vector<Found>* out);
  // The preview effort: reads only the census's candidates, and the places
  // of the previous frame's codes (Preview.cc).
  void ReadPreview(const Plane& plane, std::vector<Found>* out);
  // The census's candidates in the last read that ran it.
  const std::vector<Candidate>& Candidates() const { return candidates_; }
  // Preview: zbar's work on bar and two-finder QR candidates in the last
  // read, in pixels visited, and the bound it kept to (Preview.cc); how
  // many candidates it left for the next frame.
  double Work() const { return work_done_; }
  double WorkBound() const { return work_bound_; }
  size_t Deferrals() const { return deferred_.size(); }
  // Forgets the previous frame's codes and its candidates left unread.
  void Forget() {
    memory_.clear();
    deferred_.clear();
  }

 private:
  // `measure`: the plane whose pixels give the 1D boxes (default `plane`).
  void Scan(const Plane& plane, const Affine& toInput, int pass, bool strict, std::vector<Found>* out,
            const Plane* measure = nullptr);
  void ScanRegions(const Plane& full, int pass, std::vector<Found>* out);
  // scanner_'s scan lines: every `columns`-th column and every `rows`-th
  // row (1, 1 the default).
  void LineSteps(int columns, int rows);

  // How a crop is read: as it is, inverted, or thresholded.
  enum class CropAs { kPlain, kInverted, kThresholded, kSharpened, kZoomed };
  // Reads the crop [x0, x1) x [y0, y1) of `from` (the input, or its halved
  // copy when `halved`) with `scanner`; whether it found something.
  // Reads the census's candidates (and, unless `fast`, the places of the
  // previous frame's codes) in crops; `fast` tries a candidate that reads
  // nothing as the passes over the whole picture would (Preview.cc).
  // Whether the bounds on crops left something unread.
  bool ReadCandidates(const Plane& plane, bool fast, std::vector<Found>* out);
  // Reads the block `c` (input pixels) of `from`, the input or (`scale` 2)
  // its halved copy, with our own 2D decoders; `preview`: one way only, as
  // the frame's turn says. Whether it found a new code (Blocks.cc).
  bool ReadBlock(const Plane& from, int scale, const Candidate& c, bool preview, int pass, std::vector<Found>* out,
                 unsigned decoders = kAllBlockDecoders);
  // ReadBlock's decoders, tried in this order (PDF417 never in the preview).
  // kThresholded: the crop thresholded against its neighbourhood first.
  static constexpr unsigned kDataMatrix = 1, kAztec = 2, kPdf417 = 4, kAllBlockDecoders = 7, kThresholded = 8;
  // The census's blocks whose middle no code read so far covers, `most` of
  // them; the preview within its bound on their pixels, the still-picture
  // efforts then its stacked and dim blocks too (as many again each) where
  // no box about the same was tried, and PDF417 over up to four groups of
  // overlapping bar regions.
  void ReadBlocks(const Plane& plane, int pass, size_t most, bool preview, std::vector<Found>* out);
  bool ScanCrop(const Plane& from, bool halved, int x0, int y0, int x1, int y1, CropAs as,
                zbar_image_scanner_t* scanner, std::vector<Found>* out);

  zbar_image_scanner_t* scanner_ = nullptr;  // the default symbologies
  zbar_image_scanner_t* qr_scanner_ = nullptr;  // QR alone
  zbar_image_scanner_t* bars_scanner_ = nullptr;  // the 1D codes alone
  zbar_image_scanner_t* using_ = nullptr;  // for Scan, when not scanner_
  int column_step_ = 1, row_step_ = 1;  // scanner_'s, as LineSteps set them
  // Scan dropped a short code (too few lines, or no quiet zones); from a
  // preview crop, with where it lay in the input (refused_).
  bool short_refused_ = false;
  bool trim_edges_ = false;  // ScanCrop drops bars cut by the crop's edge
  struct {
    double x0, y0, x1, y1;
  } refused_ = {};
  Plane input_;  // the plane of the read under way
  std::unique_ptr<Census> census_;  // made on first use
  std::vector<Candidate> candidates_;
  std::vector<uint8_t> block_;  // ReadBlock's crop
  bool blocks_inverted_ = false;  // preview: this frame's blocks read light on dark
  // Preview: boxes around the previous frame's codes, for a frame this size.
  struct Remembered {
    int x0, y0, x1, y1;
    bool qr, inverted;
    double angle;  // bars: the direction across them
  };
  std::vector<Remembered> memory_;
  // Preview: boxes of the candidates that the last frame's work bound left
  // unread; this frame reads the candidates there before the others.
  struct Deferred {
    int x0, y0, x1, y1;
    bool angled;  // bars: read upright already, the turned crop still to read
  };
  std::vector<Deferred> deferred_;
  std::vector<Deferred> unread_;  // this frame's, kept for its storage
  std::vector<size_t> resume_;  // per candidate: its entry in deferred_ (deferred_.size(): none)
  std::vector<std::pair<size_t, size_t>> order_;  // the reading order's scratch
  double work_done_ = 0, work_bound_ = 0;
  int memory_w_ = 0, memory_h_ = 0;
};

extern const int kCensusMinSide;

// The thresholded pass: the window's radius, and how far below its mean a
// pixel must be to count as dark (flat areas stay light, not noise).
constexpr int kThresholdRadius = 16;
constexpr int kThresholdOffset = 4;

// The symbologies read by default, each with its minimum length.
struct SymbologyDefault {
  zbar_symbol_type_t type;
  int minLength;
};
extern const SymbologyDefault kDefaultSymbologies[];
extern const size_t kDefaultSymbologyCount;

// Adds `f` to `all` unless the same code (symbology, bytes) already lies
// there at an overlapping place. With `input` (the plane the quads lie on),
// two 1D boxes on one line across the bars are one code only when bars run
// between them.
void AddUnique(std::vector<Found>* all, const Found& f, const Plane* input = nullptr);

// Whether some 1D code in `found` has modules under `pixels` input pixels
// (a lower bound on the module for codes whose length varies with their
// character set).
bool ThinBars(const std::vector<Found>& found, double pixels);

// 1D boxes: from zbar's scan-line points (plane coordinates) of one symbol
// and its orientation, the bars' box of each code they lie on, without quiet
// zones at full bar height, in plane coordinates, ordered as the code reads.
// A box that could not be measured is the points' extent (`measured` false).
struct Box {
  Point quad[4];
  bool measured = false;
};
std::vector<Box> BarBoxes(const Plane& plane, const std::vector<Point>& points, zbar_orientation_t orientation);

}  // namespace reader
}  // namespace TavoCamImgSDK
