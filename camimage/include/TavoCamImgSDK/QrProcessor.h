// Recognises a code (QR or one-dimensional) in grey camera frames on a worker
// thread, so the caller's frame loop is never held up, and hands back the frame
// with a freshly encoded QR code of the decoded text drawn on a mid-grey field.
//
// Use: one processor per preview, Process() for every frame; it returns true
// once, when the frame was overwritten with the result; ClearCachedBitmap()
// re-arms it. The caller-side operations are for one caller thread at a time.
//
// Choices this implementation makes where the behaviour is open:
// - A frame the worker is working on is never freed or replaced under it.
//   ClearCachedBitmap() and Finish() empty the slot at once; the worker then
//   destroys that frame itself when its pass ends and drops its outcome, so a
//   frame submitted after the clear is never overwritten by a stale result.
// - Process() takes only grey frames with pixels (width and height above 0);
//   anything else, or a null frame, is neither submitted nor overwritten and
//   gives false.
// - A result is copied over the caller's frame only when both have the same
//   width, height and format; otherwise the result is consumed and dropped,
//   the frame stays untouched and Process() returns false.
// - AddBitmapToProcess() always takes ownership; on a slot that is not idle
//   (a frame waiting or in work, or a recognition not yet cleared) it
//   destroys the offered frame and changes nothing. A null frame is ignored.
// - ZbarScan(): when the decoded text cannot be encoded again (it fits no QR
//   version at level L, or no memory), nothing counts as recognised: it
//   returns false and leaves the target untouched. Null bitmaps, a first
//   bitmap that is not grey or has no pixels, and a target without enough
//   pixels for its width x height give false or draw nothing (see the .cc).
// - Init() on a processor that already has a worker does nothing.
//
// What a pass read, and its end: GetLastPass() and WaitForPass() give the
// outcome of the worker's latest pass as a QrPassResult, without logs and
// without polling. WaitForPass() sleeps on a condition variable of the frame
// slot's lock, woken once the pass has published its outcome (after its log
// line). They are caller-side operations; they may also run on one other
// thread than Process(), but never at the same time as each other, Finish()
// or the destructor.
#pragma once

#include <cstdint>

#include "CodePoint.h"
#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

class Bitmap;
struct QrProcessorImpl;

// State of the processor's one frame slot.
enum eQrStatus : int32_t {
  QrStatus_Idle = 0,  // slot empty: the next offered frame is taken
  QrStatus_Submitted = 1,  // a frame is in the slot, waiting or in work
  QrStatus_Recognized = 2,  // decoded; the result waits until handed out
};

// How one pass of the worker ended.
enum eQrPassOutcome : int32_t {
  QrPass_None = 0,  // no pass has ended since Init()
  // A symbol was read and its code drawn: the slot is QrStatus_Recognized and
  // the next Process() hands the frame back.
  QrPass_Recognized = 1,
  // Nothing was read, the text could not be encoded again, or the pass ran
  // out of memory: the frame was dropped and the slot is idle again.
  QrPass_NothingFound = 2,
  // ClearCachedBitmap() (or Finish()) emptied the slot while the worker held
  // the frame: the frame and whatever the pass read were dropped, and nothing
  // of it reaches a later frame. The slot is as the clear (and any frame
  // submitted since) left it.
  QrPass_Cleared = 3,
  // The frame could not be brought to 1080 pixels on its longer side (one
  // side more than 1080 times the other): it stays in the slot, which stays
  // QrStatus_Submitted, and no further pass runs until ClearCachedBitmap().
  // The worker logs no end-of-pass line for it.
  QrPass_Unscalable = 4,
};

// What one pass of the worker read, for the caller. A plain record: the text
// points into storage that the processor owns, valid until the next
// GetLastPass() or WaitForPass() on that processor, Finish() or destruction.
//
// Location: `corners` are in the submitted frame's pixel coordinates (x right,
// y down, edges between pixels), mapped back from the 1080-pixel working copy
// through the worker's scale. They lie within two pixels of the working copy
// of the code's true outline: within 2 x S / 1080 frame pixels, rounded up, S
// being the frame's longer side (4 pixels on a 1920 x 1080 frame, 2 on a
// 640 x 480 one). For a QR code they are its four corners as zbar located
// them, in the code's own orientation: top-left, top-right, bottom-right,
// bottom-left. For a one-dimensional code they are a box (in that order)
// around the points where zbar's scan lines finished decoding it: it lies
// within the bars (quiet zones excluded) and spans the rows that decoded,
// usually most of the bar height, but along the bars it may cover only part of
// the code (an EAN-13 read from the left ends at its centre guard).
struct QrPassResult {
  uint32_t nPass;  // number of the pass since Init(), 1 for the first; 0 when none has ended
  int32_t nOutcome;  // an eQrPassOutcome
  int32_t nFrameWidth;  // width of the submitted frame, in pixels; 0 when none
  int32_t nFrameHeight;  // height of the submitted frame, in pixels; 0 when none
  int32_t nWorkWidth;  // width of the working copy, whose left two-thirds were scanned; 0 when unscaled
  int32_t nWorkHeight;  // height of the working copy; 0 when unscaled
  char szSymbology[32];  // the symbology as zbar names it ("QR-Code", "EAN-13", ...); "" unless recognised
  const char* pText;  // the bytes zbar gave, the text that was drawn, NUL after them; null unless recognised
  int32_t nTextLength;  // count of those bytes, NULs among them included; 0 unless recognised
  CodePoint corners[4];  // where the code was found (see above); all 0 unless recognised
};

// The preview worker (see the top of this file).
class TAVO_API QrProcessor {
 public:
  QrProcessor();
  ~QrProcessor();
  QrProcessor(const QrProcessor&) = delete;
  QrProcessor& operator=(const QrProcessor&) = delete;

  // Creates the state record and starts the worker (which then waits).
  void Init();
  // Offers one frame. True only when `frame` was overwritten with a result.
  bool Process(Bitmap* frame);
  // Takes ownership of `frame` and wakes the worker on it (idle slot only).
  void AddBitmapToProcess(Bitmap* frame);
  // Hands the waiting result over to the caller (who deletes it), or null.
  Bitmap* GetBitmapProcessd();
  // Empties the slot and returns it to QrStatus_Idle.
  void ClearCachedBitmap();
  // Stops and joins the worker and frees the state record; idempotent.
  void Finish();
  // The worker loop; runs on the worker thread only.
  void ThreadProc();
  // Scans `scan` (grey); on a decoded symbol draws the re-encoded code into
  // `target` and returns true; otherwise false with `target` untouched.
  bool ZbarScan(Bitmap* scan, Bitmap* target);

  // Fills `result` with the outcome of the latest pass that ended (nPass 0
  // and QrPass_None when none has). True when that pass had not been reported
  // by GetLastPass() or WaitForPass() before; it counts as reported from now.
  // False, with nothing filled, for a null `result` or a finished processor.
  bool GetLastPass(QrPassResult* result);
  // Waits up to `timeoutMs` milliseconds (none for 0 or less) for a pass that
  // has not been reported yet, then does what GetLastPass() does: true with
  // that pass, or false when the time ran out (`result` then holds the last
  // reported pass). Passes that ended unreported while nobody waited are not
  // lost: the latest of them is returned at once.
  bool WaitForPass(int32_t timeoutMs, QrPassResult* result);

 private:
  QrProcessorImpl* pImpl;
};

}  // namespace TavoCamImgSDK
