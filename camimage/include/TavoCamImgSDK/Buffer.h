// Owning byte buffer (array new / array delete).
#pragma once

#include "IBuffer.h"

namespace TavoCamImgSDK {

class TAVO_API Buffer : public IBuffer {
 public:
  Buffer();
  ~Buffer() override;

  // Replaces the storage with n fresh, uninitialised bytes; contents are not
  // carried over. A request equal to the current size keeps storage and
  // contents. Returns 1 when the buffer holds storage afterwards, else 0
  // (so Alloc(0) on an empty buffer returns 0, while on a non-empty one it
  // holds a zero-length block and returns 1). A negative n raises
  // std::bad_alloc (std::bad_array_new_length) and leaves the buffer empty.
  int Alloc(int n);
};

}  // namespace TavoCamImgSDK
