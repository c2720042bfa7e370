// Heap exhaustion inside a read: each allocation the read makes is refused in
// turn. The read answers CodeReader_NoMemory with no results, nothing it
// allocated stays behind, and the same reader reads again afterwards. This
// binary replaces the global operator new and delete to count and refuse.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "CodeReader.h"
#include "reader_test_util.h"
#include "refusing_new.h"

using namespace refusing_new;

namespace TavoCamImgSDK {
namespace {

using readertest::Grey;

struct Input {
  const char* name;
  eCodeReaderEffort effort;
  // One read of the picture by `r`.
  std::function<int32_t(CodeReader& r)> read;
};

TEST(CodeReaderAllocFailure, EveryRefusedAllocationGivesNoMemoryAndLeaksNothing) {
  Grey g = readertest::Scene(320, 240, 5);
  readertest::Draw(&g, readertest::QrModules("no memory"), 3, 0, 160, 120);
  // The same plane with 7 bytes of padding per row: read through a copy.
  const int stride = g.w + 7;
  std::vector<uint8_t> padded(static_cast<size_t>(stride) * g.h, 0xA5);
  for (int y = 0; y < g.h; ++y)
    std::memcpy(&padded[static_cast<size_t>(y) * stride], &g.p[static_cast<size_t>(y) * g.w], g.w);
  Bitmap rgba(g.w, g.h, ClrFmt_RGBA);
  ASSERT_NE(rgba.GetDataAddr(), nullptr);
  for (size_t i = 0; i < g.p.size(); ++i)
    std::memset(rgba.GetDataAddr() + 4 * i, g.p[i], 3), rgba.GetDataAddr()[4 * i + 3] = 255;

  const Input inputs[] = {
      {"plane in place, fast", CodeReader_Fast,
       [&](CodeReader& r) { return r.ReadLuma(g.p.data(), g.w, g.h, g.w, g.p.size()); }},
      {"padded plane, thorough", CodeReader_Thorough,
       [&](CodeReader& r) { return r.ReadLuma(padded.data(), g.w, g.h, stride, padded.size()); }},
      {"RGBA bitmap, fast", CodeReader_Fast, [&](CodeReader& r) { return r.Read(&rgba); }},
  };
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.name);
    long calls = 0;
    {
      CodeReader r;
      r.SetEffort(in.effort);
      Arm(std::numeric_limits<long>::max());
      ASSERT_EQ(in.read(r), CodeReader_Ok);
      calls = g_calls.load();
      Arm(0);
      ASSERT_EQ(r.GetCount(), 1);
    }
    ASSERT_GT(calls, 0);
    std::printf("%s: %ld allocations\n", in.name, calls);
    for (long at = 1; at <= calls; ++at) {
      const long live = g_live.load();
      {
        CodeReader r;
        r.SetEffort(in.effort);
        Arm(at);
        const int32_t status = in.read(r);
        const bool failed = g_failed.load();
        Arm(0);
        if (failed) {
          EXPECT_EQ(status, CodeReader_NoMemory) << "allocation " << at << " of " << calls;
          EXPECT_EQ(r.GetCount(), 0);
        }
        // The reader is whole afterwards.
        ASSERT_EQ(in.read(r), CodeReader_Ok) << "after allocation " << at;
        EXPECT_EQ(r.GetCount(), 1);
      }
      EXPECT_EQ(g_live.load(), live) << "blocks left behind after allocation " << at << " was refused";
    }
  }
}

// A reader whose own state could not be allocated answers every call.
TEST(CodeReaderAllocFailure, ReaderWithoutStateAnswersNoMemory) {
  const Grey g = readertest::Scene(64, 64, 1);
  Arm(1);
  CodeReader r;
  Arm(0);
  EXPECT_EQ(r.ReadLuma(g.p.data(), g.w, g.h, g.w, g.p.size()), CodeReader_NoMemory);
  r.SetEffort(CodeReader_Thorough);
  EXPECT_EQ(r.GetEffort(), CodeReader_Fast);
  EXPECT_EQ(r.GetCount(), 0);
  EXPECT_EQ(r.GetSymbology(0), nullptr);
}

}  // namespace
}  // namespace TavoCamImgSDK
