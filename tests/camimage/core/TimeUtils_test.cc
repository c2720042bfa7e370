/*
 * Checks that GetCurrentMillion follows clock(): processor time of the whole process in
 * milliseconds, not wall time.
 */
#include "TimeUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace TavoCamImgSDK {
namespace {

double ThreadCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Measures this thread's own processor time, so time spent preempted does not count; the volatile
// sink keeps the loop from being optimised away.
void BurnCpuMs(double ms) {
  const double start = ThreadCpuMs();
  volatile unsigned sink = 0;
  while (ThreadCpuMs() - start < ms) {
    for (int i = 0; i < 10000; ++i) sink = sink + i;
  }
}

TEST(TimeUtilsTest, IsClockInMilliseconds) {
  // POSIX fixes CLOCKS_PER_SEC at 1,000,000, so dividing by 1000 gives milliseconds.
  const long before = static_cast<long>(clock()) / 1000;
  const int ms = TimeUtils::GetCurrentMillion();
  const long after = static_cast<long>(clock()) / 1000;
  EXPECT_LE(before, ms);
  EXPECT_LE(ms, after);
}

TEST(TimeUtilsTest, CountsProcessorTimeOfAllThreadsNotSleep) {
  const int t0 = TimeUtils::GetCurrentMillion();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int t1 = TimeUtils::GetCurrentMillion();
  EXPECT_LT(t1 - t0, 100);

  // 250 ms of processor time spent on another thread shows up here.
  std::thread worker([] { BurnCpuMs(250); });
  worker.join();
  const int t2 = TimeUtils::GetCurrentMillion();
  // The 10 ms of slack absorbs truncation to whole milliseconds.
  EXPECT_GE(t2 - t1, 240);
}

}  // namespace
}  // namespace TavoCamImgSDK
