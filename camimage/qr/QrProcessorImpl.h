// State shared by a QrProcessor's caller thread and its worker.
//
// Who owns a frame: the waiting slot, the result slot and the spare each own
// theirs; the worker owns the frame it works on from the moment it takes it
// out of the slot until it hands it on (to the result slot, back to the slot,
// to the spare) or destroys it. Nothing here is freed by hand.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Bitmap.h"
#include "QrProcessor.h"

namespace TavoCamImgSDK {

struct QrProcessorImpl {
  // Joined by Finish before the record goes.
  std::thread thread;
  std::condition_variable condWake;
  bool bSleeping = true;  // guarded by mutexWake
  std::atomic<bool> bStop{false};  // set by Finish, read by the worker
  int32_t nStatus = QrStatus_Idle;  // guarded by mutexFrame
  std::mutex mutexFrame;
  std::mutex mutexWake;
  // A submitted frame that the worker has not taken yet.
  std::unique_ptr<Bitmap> pBitmapToProcess;  // guarded by mutexFrame
  std::unique_ptr<Bitmap> pBitmapProcessd;  // guarded by mutexFrame
  // Borrowed: the frame the worker took from the slot, for as long as it still
  // stands for the slot's submission. A clear forgets it; the worker then
  // drops its outcome.
  Bitmap* pBitmapInWork = nullptr;  // guarded by mutexFrame
  // True when pBitmapToProcess is a copy Process made (owning its pixels);
  // frames handed to AddBitmapToProcess may wrap caller memory.
  bool bToProcessIsCopy = false;  // guarded by mutexFrame
  // Such a copy once the worker is done with it, kept so that the next
  // submission copies into its pixels instead of allocating (and faulting
  // in) a fresh frame.
  std::unique_ptr<Bitmap> pBitmapSpare;  // guarded by mutexFrame

  // The latest pass that ended, published by the worker; its text, shared
  // with whatever the caller still holds of it.
  QrPassResult lastPass{};  // guarded by mutexFrame; pText unused (null)
  std::shared_ptr<const std::string> lastText;  // guarded by mutexFrame
  uint32_t nPassReported = 0;  // guarded by mutexFrame
  // Woken (with mutexFrame) once a pass has published its outcome.
  std::condition_variable condPass;
  // The text of the pass last reported to the caller, which QrPassResult::pText
  // points into. Caller side only.
  std::shared_ptr<const std::string> reportedText;
};

static_assert(sizeof(std::atomic<bool>) == 1, "bStop is one byte");

}  // namespace TavoCamImgSDK
