// Reads every barcode and QR code in a still picture: a gallery photo, a
// full-resolution capture, or a camera frame's luma plane.
//
// Use: one reader per thread (a reader serves one thread at a time; readers on
// different threads run side by side). Read() or ReadLuma(), then GetCount()
// results through the accessors, which stay valid until the next read or the
// reader's destruction. Nothing throws out of the reader, std::bad_alloc
// included: a refused allocation gives CodeReader_NoMemory and no results.
//
// "No code" is success (CodeReader_Ok) with GetCount() == 0.
//
// Symbologies read, with the shortest payload accepted and the evidence each
// needs beyond its own check characters:
//   - QR-Code (1 byte);
//   - DataMatrix (ECC 200, square and rectangular, 1 byte) and Aztec
//     (compact, full range and runes, 1 byte; a rune reads as its value in
//     decimal), read by our own decoders: their Reed-Solomon check words
//     must hold, after what they correct, and every codeword must follow
//     the symbology's encodation rules. Both are read dark on light and
//     light on dark (etched marks);
//   - PDF417 (1 byte; Macro PDF417's control block is kept out of the
//     payload), read by our own decoder from its start and stop patterns,
//     under the same rules, by the still efforts only (Fast, Thorough);
//   - EAN-13 (13 digits; UPC-A comes as EAN-13 with a leading 0), EAN-8 (8)
//     and UPC-E (8: the number system, six digits and the check digit);
//   - CODE-128, CODE-39 and CODE-93 (3 characters). A code of 3 characters
//     counts only when a pass over the whole picture (not the inverted one)
//     reads it on three scan lines or more, with paper from three to eight
//     modules past both ends of its bars (across their middle, and a
//     quarter of their height above or below);
//   - I2/5, Interleaved 2 of 5 (6 digits, an even count; at 14 digits,
//     ITF-14, its GS1 check digit must hold), and Codabar (6 characters,
//     its start and stop characters A to D included and reported), each
//     with paper from three to eight modules past both ends of its bars, as
//     above, in any pass: both read out of texture and text without it.
// Left off: DataBar, whose zbar decoder writes warnings to standard error on
// ordinary pictures; SQ-Code; ISBN and the EAN add-ons.
//
// zbar reads the picture, then our own passes read what zbar alone misses,
// cheap ones first: a halved copy first for pictures above 5 megapixels, the
// picture itself, a halved copy of a smaller one (noise), an unsharp-masked
// copy (blur), the inverse (light codes on a dark ground), a local threshold
// (low contrast, uneven light, dark and soft codes), bar-like regions that a cheap
// gradient census proposes, cut out and turned upright (1D codes at any
// angle, tilted labels), busy regions enlarged (small QR modules), and the
// census's blocks read by our own 2D decoders (below). Passes
// after the picture itself accept a 1D code only when zbar read it on at
// least two scan lines and on a sixth of the lines across its bars. zbar
// scans the unsharp-masked copy along every other row and column, and the
// thresholded one along every other column, at half and three quarters of
// the cost; a line read there counts for the one skipped beside it. The same
// code (same symbology and bytes) found at overlapping places is reported
// once; identical codes side by side, stacked or in sheets each count, with
// their own box (the quiet zones between labels end a code); another payload
// of the same 1D symbology read by a later pass where a code was already read
// is dropped.
//
// Bounds on a read's work: the region passes cut out the regions the census
// proposes strongest first, always the 8 strongest bar-like and 4 strongest
// busy ones, then more while their crops add up to no more than the
// picture's own pixel count; a crop above 4 megapixels is not cut out.
//
// 2D symbols without QR finders: the census (below) joins its busy cells into
// blocks about as long as they are wide (up to four times; 2 to 40 cells of
// 16 x 16 pixels a side), mostly filled and closed by cells that are not
// busy, as a quiet zone closes a symbol. Each block is cut out at full
// resolution with two cells of room and read as Data Matrix, Aztec, then
// PDF417.
// At most 8 blocks a read, largest first; the still efforts then read those
// blocks again thresholded against each pixel's neighbourhood (uneven
// light) as Data Matrix and Aztec, then as many stacked blocks
// (busy and bar-like cells alike, up to eight times as long as wide), and
// as many dim blocks (cells a quarter as busy: dim light, low contrast)
// read as Data Matrix and Aztec, where no box about the same was tried; then
// PDF417 over at most 4 groups of overlapping bar-like regions (a stacked
// code amid busy texture, which closes no block), at most 1024 pixels a
// side. A block whose middle lies on a code already read is skipped.
// Work per block is bounded by modules, never by time: Data Matrix samples
// at most twelve grids (three sizes, two placings of the top-right corner,
// both ways), Aztec tries at most six bullseyes each way, their rings along
// eight rays first, and samples at most 36 grids of up to 151 x 151;
// PDF417 looks for its patterns along at most 3,072 lines, then reads at
// most four column counts on at most 360 lines each.
//
// CodeReader_Fast stops after the first pass that finds something (a
// picture above 5 megapixels whose halved copy read bars thinner than 1.5
// of its pixels goes on to the picture itself). On a picture up to 5
// megapixels (and 64 pixels or more on its short side) it runs the
// preview's census (below) instead of those passes:
//   - a frame without bars, busy texture or a QR finder pattern is answered
//     at once, with no code;
//   - otherwise zbar reads crops around the census's candidates as the
//     preview does; a candidate that reads nothing is read once more
//     thresholded, sharpened, and enlarged (small QR modules) or on the
//     halved copy (bars), within the preview's bounds, with twice its crops;
//   - when no candidate reads, the thresholded pass runs over the halved
//     copy, for a code the census proposed no region for (heavy blur and
//     noise).
//   The picture itself is never scanned whole there: that alone costs what
//   zbar's own scan does.
// CodeReader_Thorough runs every pass.
//
// CodeReader_Preview is for the successive frames of a camera preview, read
// by one reader. A cheap census of the whole frame finds where codes may
// be; zbar then reads only there, at full resolution, at a small part of
// the cost of zbar's own scan of the frame (bench/arm-cost.md counts it):
//   - the census halves the frame and measures, in cells of 16 x 16 pixels,
//     how strongly and in how many directions the grey level changes;
//   - bars: cells of one strong direction joined into regions; across each
//     region, lines two cells apart look for runs of 10 to 140 bars between
//     quiet zones, unevenly spaced (stripes are even), that run on along
//     their length (text does not); each run, with room for its quiet
//     zones, is read by zbar's 1D decoders alone, along the scan lines the
//     bars need, and a code at an angle that reads nothing there is cut out
//     turned upright;
//   - QR codes: every third row near edges is searched for the finder's
//     1:1:3:1:1 runs, dark on light and light on dark, each confirmed down a
//     column and along both diagonals; three finders standing as a code's
//     do, with both timing patterns (modules in turn) between them, or two
//     clear ones a code's width apart, are read by zbar's QR decoder alone
//     (modules of 5 pixels and more on the halved copy first; two finders
//     of such modules on the halved copy only);
//   - the places of the previous frame's codes are read first, so that a
//     code held in view still reads when motion blurs it past the census.
//     That memory holds 8 places, and a frame of another size or a call of
//     SetEffort() forgets it; a frame is read as it would be on its own,
//     plus those places, but for the work bound below.
//   - blocks (above) as Data Matrix and Aztec, 4 a frame at most, within a
//     32nd of the frame's pixels (256 x 256 in a smaller frame), a block
//     longer than 256 pixels on a side read on the halved copy; each frame
//     reads them one way, dark on light on the first, and a frame whose
//     blocks read nothing turns the next one to the other way: an etched
//     mark reads by the second frame, and a code held in view every frame.
//     Their codes are not held in the memory above: the census finds their
//     blocks again in each frame.
// Bounds on a preview read: 16 crops, whose pixels add up to no more than
// the frame's own (a crop of the halved copy counts a quarter), and half the
// frame's pixels again for short codes read once more thresholded (a short
// code that a crop reads on too few lines, or without its quiet zones).
// A crop of bars is read on every line across them up to 383 lines along
// them, and on every k-th line of a longer one (about 192 lines at most):
// a code reads on its own rows, a texture of stripes costs less.
// Work bound: zbar reads at most 400,000 pixels along its scan lines per
// frame of 1920 x 1080 (in proportion for a larger frame) for the bar
// candidates and the two-finder QR candidates, whose crops stripes, text
// and blocks of texture can fill with edges; a QR crop counts its pixels
// twice (rows and columns), a halved one a quarter; thresholded retries of
// short codes have half as much again of their own. A crop of bars is read on
// fewer lines to fit, down to 32 along the bars. Bar candidates are read
// in the order of how many of their bars run on along their length (a
// code's all do, text's and texture's fewer). What still does not fit is
// left for the next frame, which reads those candidates first (bars and
// two-finder QR codes alike), after the candidates where the last frame's
// codes were, in the order they were left (a candidate whose upright read
// was made and whose turned crop did not fit goes on with the turned crop):
// a view with more candidates than one frame's bound is read round in a few
// frames, and a code among them is then held by the memory above. Frames of another size and SetEffort() forget what
// was left; a frame read on its own can leave such a candidate unread. A
// two-finder QR candidate too large for the bound at full size is read on
// the halved copy (not at all when even that exceeds it).
// What it gives up against CodeReader_Thorough: bars below 2 pixels a
// module, QR modules below 2 pixels, codes whose finder patterns or bars
// the census does not see (heavy blur, very low contrast, three finders
// whose timing patterns are too soft or too bent to read), a short code
// (3 characters) that neither the crop nor its thresholded copy reads, and
// the passes for blur, noise and inverted 1D codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CodePoint.h"
#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

class Bitmap;
struct CodeReaderImpl;

// Statuses of CodeReader::Read and CodeReader::ReadLuma.
enum eCodeReaderStatus : int32_t {
  CodeReader_Ok = 0,  // read; zero or more results
  CodeReader_BadArgument = 1,  // null, empty, unsupported format, or too few bytes
  CodeReader_StrideTooSmall = 2,  // row stride below the width
  CodeReader_TooLarge = 3,  // width or height past CodeReader_MaxSide
  CodeReader_NoMemory = 4,  // an allocation was refused
};

// How hard a read tries.
enum eCodeReaderEffort : int32_t {
  CodeReader_Fast = 0,  // stops after the first pass that finds something
  CodeReader_Thorough = 1,  // runs every pass and reports every code
  CodeReader_Preview = 2,  // camera frames on one reader: zbar only where a cheap census finds a code
};

// The largest width or height a reader takes, in pixels. A read needs
// about three times width x height bytes besides the input (a copy for
// strided planes and RGBA pictures, one working plane, zbar's own).
constexpr int32_t CodeReader_MaxSide = 32768;

// The still-picture code reader (see the top of this file).
class TAVO_API CodeReader {
 public:
  // A reader with effort CodeReader_Fast and no results; allocates nothing
  // that can fail loudly (a reader whose state could not be allocated
  // answers every read with CodeReader_NoMemory).
  CodeReader();
  // Frees the results and every buffer of the reader.
  ~CodeReader();
  CodeReader(const CodeReader&) = delete;
  CodeReader& operator=(const CodeReader&) = delete;

  // Effort of the following reads: CodeReader_Fast, CodeReader_Thorough or
  // CodeReader_Preview; a new reader is CodeReader_Fast. Other values are
  // ignored. Setting an effort forgets where a preview's last codes were.
  void SetEffort(eCodeReaderEffort effort);
  // The effort set.
  eCodeReaderEffort GetEffort() const;

  // Reads a grey or RGBA bitmap with pixels (RGBA through its luma). Grey
  // pixels are read in place. CodeReader_BadArgument for null, no pixels or
  // another format; CodeReader_TooLarge past CodeReader_MaxSide.
  int32_t Read(const Bitmap* picture);
  // Reads a luma plane: `height` rows of `width` bytes, each `stride` bytes
  // after the previous one, within `bytes` bytes from `plane`. The last row
  // may be short: it needs only `width` bytes, so (height - 1) x stride +
  // width bytes suffice. Read in place when stride == width (zbar takes no
  // stride, so padding would reach it); otherwise the rows are copied first.
  // Checks in this order: null plane or width or height below 1
  // (CodeReader_BadArgument), a side past CodeReader_MaxSide
  // (CodeReader_TooLarge), stride below width (CodeReader_StrideTooSmall),
  // fewer bytes than needed (CodeReader_BadArgument).
  int32_t ReadLuma(const uint8_t* plane, int32_t width, int32_t height, int32_t stride, size_t bytes);

  // Results of the last read; out-of-range indexes give null, 0 or false.
  int32_t GetCount() const;
  // The symbology as zbar names it ("QR-Code", "EAN-13", "CODE-128", ...).
  const char* GetSymbology(int32_t index) const;
  // The payload's own bytes (NULs kept), followed by a NUL that is not
  // counted.
  const uint8_t* GetData(int32_t index) const;
  // The number of payload bytes.
  int32_t GetDataLength(int32_t index) const;
  // The payload as a NUL-terminated string when its bytes are UTF-8 without
  // NUL; null otherwise.
  const char* GetText(int32_t index) const;
  // The code's quad in the input's pixel coordinates, corners in the order
  // top-left, top-right, bottom-right, bottom-left as the code reads (for a
  // code seen upright: clockwise from the top-left), whatever its angle in
  // the picture. QR: the outer corners of the code's modules (quiet zone
  // excluded), within about a module. 1D codes: the bars' box, from the
  // first bar's leading edge to the last bar's trailing edge (no quiet zone),
  // over the height where the bars match the line zbar read (EAN and UPC:
  // the data bars, not the longer guard bars below them). Every corner lies
  // in the picture, in [0, width - 1] x [0, height - 1]: one measured past an
  // edge is moved onto it. False for an index out of range or null
  // `corners`.
  bool GetCorners(int32_t index, CodePoint corners[4]) const;
  // Whether the code holds GS1 data: an FNC1 in its first position (Data
  // Matrix, Aztec, CODE-128, QR-Code). Each later FNC1, a field separator, is byte
  // 0x1D in the payload; the leading one is not in it. False for an index
  // out of range.
  bool IsGs1(int32_t index) const;

 private:
  CodeReaderImpl* pImpl;
};

}  // namespace TavoCamImgSDK
