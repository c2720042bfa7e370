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
#pragma once

#include <cstdint>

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

 private:
  QrProcessorImpl* pImpl;
};

}  // namespace TavoCamImgSDK
