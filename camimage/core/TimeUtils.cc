/*
 * Reports CPU time used by the process, not wall time, in milliseconds: POSIX clock() counts
 * microseconds.
 */
#include "TimeUtils.h"

#include <ctime>

namespace TavoCamImgSDK {

int TimeUtils::GetCurrentMillion() { return static_cast<int>(static_cast<long>(clock()) / 1000); }

}  // namespace TavoCamImgSDK
