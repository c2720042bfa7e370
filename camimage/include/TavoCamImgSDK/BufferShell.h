// Non-owning view of caller memory; its destructor frees nothing.
#pragma once

#include "IBuffer.h"

namespace TavoCamImgSDK {

class TAVO_API BufferShell : public IBuffer {
 public:
  BufferShell(int size, void* addr);  // views size bytes at addr
  ~BufferShell() override;
};

}  // namespace TavoCamImgSDK
