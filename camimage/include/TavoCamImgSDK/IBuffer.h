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

  int GetSize() { return nSize; }
  unsigned char* GetBufAddr() { return pBufAddr; }

 protected:
  int nSize = 0;
  unsigned char* pBufAddr = nullptr;
};

}  // namespace TavoCamImgSDK
