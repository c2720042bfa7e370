// State shared by a QrProcessor's caller thread and its worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "Bitmap.h"
#include "QrProcessor.h"

namespace TavoCamImgSDK {

struct QrProcessorImpl {
  ~QrProcessorImpl() {
    delete pBitmapToProcess;
    delete pBitmapProcessd;
    delete pBitmapSpare;
  }

  std::thread* pThread = nullptr;
  std::condition_variable condWake;
  bool bSleeping = true;               // guarded by mutexWake
  std::atomic<bool> bStop{false};      // set by Finish, read by the worker
  int32_t nStatus = QrStatus_Idle;     // guarded by mutexFrame
  std::mutex mutexFrame;
  std::mutex mutexWake;
  Bitmap* pBitmapToProcess = nullptr;  // guarded by mutexFrame
  Bitmap* pBitmapProcessd = nullptr;   // guarded by mutexFrame
  // The frame the worker took from the slot and reads or draws into without
  // the lock. While it is also pBitmapToProcess nobody else touches it; once a
  // clear has taken it out of the slot, the worker alone destroys it.
  Bitmap* pBitmapInWork = nullptr;     // guarded by mutexFrame
  // True when pBitmapToProcess is a copy Process made (owning its pixels);
  // frames handed to AddBitmapToProcess may wrap caller memory.
  bool bToProcessIsCopy = false;       // guarded by mutexFrame
  // Such a copy once the worker is done with it, kept so that the next
  // submission copies into its pixels instead of allocating (and faulting
  // in) a fresh frame.
  Bitmap* pBitmapSpare = nullptr;      // guarded by mutexFrame
};

static_assert(sizeof(std::atomic<bool>) == 1, "bStop is one byte");

}  // namespace TavoCamImgSDK
