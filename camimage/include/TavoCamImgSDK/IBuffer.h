// Byte buffer base: a size and an address, deletable through this type.
#pragma once

#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

class TAVO_API IBuffer {
 public:
  IBuffer() = default;
  virtual ~IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  int GetSize() { return nSize; }  // in bytes
  unsigned char* GetBufAddr() { return pBufAddr; }  // the first byte

 protected:
  int nSize = 0;  // in bytes
  unsigned char* pBufAddr = nullptr;  // the first byte; null when empty
};

}  // namespace TavoCamImgSDK
