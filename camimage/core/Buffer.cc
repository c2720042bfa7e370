#include "Buffer.h"
#include "BufferShell.h"
#include "IBuffer.h"
#include "core/LargeBlock.h"

#include <new>

namespace TavoCamImgSDK {

IBuffer::~IBuffer() = default;

Buffer::Buffer() = default;

Buffer::~Buffer() { delete[] pBufAddr; }

int Buffer::Alloc(int n) {
  if (n == nSize) return pBufAddr != nullptr;
  delete[] pBufAddr;
  pBufAddr = nullptr;
  nSize = 0;
  // GCC hands a negative char count to operator new[] as a huge size, which
  // throws only if that allocation happens to fail (and aborts under ASan):
  // refuse it the way the new-expression is meant to.
  if (n < 0) throw std::bad_array_new_length();
  // n == 0 only gets here from a non-empty buffer and yields a valid
  // zero-length block (status 1).
  pBufAddr = NewBlock(static_cast<size_t>(n));
  if (pBufAddr) nSize = n;
  return pBufAddr != nullptr;
}

BufferShell::BufferShell(int size, void* addr) {
  nSize = size;
  pBufAddr = static_cast<unsigned char*>(addr);
}

BufferShell::~BufferShell() {
  nSize = 0;
  pBufAddr = nullptr;
}

}  // namespace TavoCamImgSDK
