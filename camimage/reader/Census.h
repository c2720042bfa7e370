// The preview census: where codes may be in a frame, found before any
// decoder runs, at a few instructions per pixel. Takes the input plane;
// hands on candidate regions in input coordinates (bar-like regions, QR
// finder patterns grouped into codes), each with room for its quiet zone.
//
// What it sees: bars down to 2 pixels a module (the census works on a
// halved copy, where such bars alternate every pixel) over at least 3 cells
// of 16 x 16 pixels, with 10 or more bars across; QR codes whose finder
// patterns span 10 pixels or more (modules of 1.5 pixels and up) and read
// as 1:1:3:1:1 along a row, down a column and along both diagonals, dark on
// light or light on dark, with a contrast of 16 grey levels or more; three
// of them only with both timing patterns readable between them (two alone,
// as blur can leave, without).
#pragma once

#include <cstdint>
#include <vector>

#include "reader/Planes.h"
#include "reader/ReaderEngine.h"

namespace TavoCamImgSDK {
namespace reader {

struct Candidate {
  bool bars = false;  // otherwise a QR code
  bool inverted = false;  // QR: light modules on a dark ground
  bool weak = false;  // QR: two finders only, the third hidden
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the box, input pixels [x0, x1) x [y0, y1), within the plane
  double angle = 0;  // bars: the direction across them, radians in [0, pi)
  double module = 0;  // QR: pixels per module
  double strength = 0;  // bars: bars counted across; QR: finder patterns found
  double continuity = 0;  // bars: the share of them that also start on a line a few pixels over
  // Bars: the region's centre and half its extent across (u) and along (v)
  // the bars, quiet zones included.
  double cx = 0, cy = 0, half_u = 0, half_v = 0;
};

class Census {
 public:
  // Candidates of `input` into `out` (cleared first), QR codes first, then
  // bars, strongest first within each.
  void Run(const Plane& input, std::vector<Candidate>* out);
  // Whether the last run saw any cells like a code's (bars or a busy
  // texture), confirmed or not: a frame without any holds no code that the
  // other passes could read either.
  bool AnySign() const { return any_sign_; }
  // The halved copy the census made (modules of large codes read there).
  const Plane& Half() const { return half_.plane; }
  // Blocks of the last run: 2D symbols without QR finders (Data Matrix and
  // the like), as busy cells joined into a block about as long as it is
  // wide, mostly filled, and closed by cells that are not busy; input
  // pixels with a cell of room around, most filled first. At most
  // kMaxBlocks.
  const std::vector<Candidate>& Blocks() const { return blocks_; }
  static constexpr size_t kMaxBlocks = 8;
  // As Blocks(), of busy and bar-like cells alike and up to eight times as
  // long as wide (stacked codes such as PDF417, whose rows of bars do not
  // run on as a 1D code's do, and symbols of large modules whose edges
  // read as bars); found on request from the last run's cells, for the
  // still-picture efforts.
  const std::vector<Candidate>& StackedBlocks(const Plane& input);
  // As Blocks(), of cells busy at a quarter of the texture's energy and
  // more: symbols in dim light or of low contrast, whose cells stay below
  // what Blocks() takes. For the still-picture efforts too.
  const std::vector<Candidate>& DimBlocks(const Plane& input);

 private:
  struct Cell {
    float energy = 0, coherence = 0, angle = 0;
    uint8_t mean = 0, level = 0;  // level: the finder search's threshold (0: too flat to search)
    bool bar = false, busy = false;
  };
  struct Finder {
    double x, y, module;
    bool inverted;
    int hits;
    bool diagonal;  // some hit read 1:1:3:1:1 along both diagonals as well
  };
  // A finder seen on two rows or more, and along both diagonals.
  static bool Seen(const Finder& f) { return f.hits >= 2 && f.diagonal; }
  void Cells(const Plane& input);
  void Bars(const Plane& input, std::vector<Candidate>* out);
  void Finders(const Plane& input, std::vector<Candidate>* out);
  enum class BlockCells { kBusy, kStacked, kDim };
  void FindBlocks(const Plane& input, BlockCells cells, std::vector<Candidate>* out);
  // Whether the line from (x, y) in steps of (dx, dy) both ways reads
  // 1:1:3:1:1 over about `total` steps; the centre run's middle (steps from
  // (x, y)) and the steps the pattern spans.
  bool FinderAlong(const Plane& input, int x, int y, int dx, int dy, int total, int level, bool inverted,
                   double* centre, int* along) const;

  Buffer half_;
  int gw_ = 0, gh_ = 0;
  std::vector<Cell> cells_;
  std::vector<uint32_t> xx_, yy_, sum_;
  std::vector<int32_t> xy_;
  std::vector<uint8_t> levels_;
  std::vector<uint8_t> searched_;  // the finder search's blocks in the current row of cells
  std::vector<uint8_t> lo_, hi_;  // the darkest and lightest cell mean along each row of cells
  std::vector<uint8_t> means_;  // one row of cell means, padded
  std::vector<uint16_t> runs_;
  std::vector<Finder> finders_;
  std::vector<Candidate> blocks_, stacked_, dim_;
  std::vector<int> block_label_;
  bool any_sign_ = false;
};

}  // namespace reader
}  // namespace TavoCamImgSDK
