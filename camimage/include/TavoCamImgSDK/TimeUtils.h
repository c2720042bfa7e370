// Process processor time, for duration logs.
#pragma once

#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

class TAVO_API TimeUtils {
 public:
  // clock() / 1000: processor milliseconds of the whole process (all
  // threads), not wall-clock time.
  static int GetCurrentMillion();
};

}  // namespace TavoCamImgSDK
