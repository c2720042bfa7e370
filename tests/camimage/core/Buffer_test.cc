/*
 * Checks when Buffer's Alloc keeps, replaces or drops its block, and who frees memory on deletion.
 * Alloc returns 1 when the buffer holds a block afterwards, even one of length 0, and 0 when
 * nothing was allocated.
 */
#include "Buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>

#include "BufferShell.h"
#include "IBuffer.h"

namespace TavoCamImgSDK {
namespace {

TEST(BufferTest, NewBufferIsEmpty) {
  Buffer b;
  EXPECT_EQ(b.GetSize(), 0);
  EXPECT_EQ(b.GetBufAddr(), nullptr);
}

TEST(BufferTest, AllocZeroOnEmptyBufferAllocatesNothing) {
  Buffer b;
  EXPECT_EQ(b.Alloc(0), 0);
  EXPECT_EQ(b.GetSize(), 0);
  EXPECT_EQ(b.GetBufAddr(), nullptr);
}

TEST(BufferTest, AllocOfCurrentSizeKeepsStorageAndContents) {
  Buffer b;
  ASSERT_EQ(b.Alloc(16), 1);
  EXPECT_EQ(b.GetSize(), 16);
  unsigned char* addr = b.GetBufAddr();
  ASSERT_NE(addr, nullptr);
  std::memset(addr, 0x5A, 16);
  EXPECT_EQ(b.Alloc(16), 1);
  EXPECT_EQ(b.GetBufAddr(), addr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b.GetBufAddr()[i], 0x5A);
}

TEST(BufferTest, AllocOfOtherSizeReplacesStorage) {
  Buffer b;
  ASSERT_EQ(b.Alloc(16), 1);
  ASSERT_EQ(b.Alloc(4096), 1);
  EXPECT_EQ(b.GetSize(), 4096);
  std::memset(b.GetBufAddr(), 1, 4096);  // all of it is ours (ASan checks)
  ASSERT_EQ(b.Alloc(3), 1);
  EXPECT_EQ(b.GetSize(), 3);
}

// The result of Alloc(0) depends on what went before: 0 on a new buffer, but 1 here, since 16 to 0
// is a change of size and gets a new block.
TEST(BufferTest, AllocZeroOnNonEmptyBufferHoldsZeroLengthBlock) {
  Buffer b;
  ASSERT_EQ(b.Alloc(16), 1);
  EXPECT_EQ(b.Alloc(0), 1);
  EXPECT_EQ(b.GetSize(), 0);
  // Asking for 0 again is the current size: unchanged.
  EXPECT_EQ(b.Alloc(0), 1);
}

TEST(BufferTest, NegativeAllocThrowsAndLeavesBufferEmpty) {
  Buffer b;
  ASSERT_EQ(b.Alloc(16), 1);
  // The old 16 bytes are given up before the new request fails, so the buffer ends up empty
  // instead of keeping its contents.
  EXPECT_THROW(b.Alloc(-1), std::bad_alloc);
  EXPECT_EQ(b.GetSize(), 0);
  EXPECT_EQ(b.GetBufAddr(), nullptr);
  EXPECT_EQ(b.Alloc(8), 1);  // usable again
}

// Leaks of the owned storage show up under LeakSanitizer; a shell freeing
// stack memory aborts in any build.
TEST(BufferTest, DeletingThroughIBufferFreesOnlyOwnedStorage) {
  IBuffer* owning = new Buffer();
  ASSERT_EQ(static_cast<Buffer*>(owning)->Alloc(64), 1);
  // Deleting through the base pointer relies on IBuffer having a virtual destructor; otherwise the
  // 64 bytes would not be released properly.
  delete owning;

  unsigned char memory[32];
  std::memset(memory, 9, sizeof memory);
  IBuffer* shell = new BufferShell(sizeof memory, memory);
  EXPECT_EQ(shell->GetSize(), 32);
  EXPECT_EQ(shell->GetBufAddr(), memory);
  delete shell;
  for (unsigned char v : memory) EXPECT_EQ(v, 9);
}

}  // namespace
}  // namespace TavoCamImgSDK
