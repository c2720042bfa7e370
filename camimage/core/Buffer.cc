#include "Buffer.h"
#include "BufferShell.h"
#include "IBuffer.h"

namespace TavoCamImgSDK {

IBuffer::~IBuffer() = default;

Buffer::Buffer() = default;

Buffer::~Buffer() {
  delete[] pBufAddr;
}

int Buffer::Alloc(int n) {
  if (n == nSize) return pBufAddr != nullptr;
  delete[] pBufAddr;
  pBufAddr = nullptr;
  nSize = 0;
  // A negative n throws from the array new-expression. n == 0 only gets here
  // from a non-empty buffer and yields a valid zero-length block (status 1).
  pBufAddr = new unsigned char[n];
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
