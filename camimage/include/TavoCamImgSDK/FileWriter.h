// Writes a block of bytes to a file.
#pragma once

#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

class TAVO_API FileWriter {
 public:
  // 0 done; 1 null path, null data or zero length (no file is made); 8 the
  // file cannot be created (logged). Short writes are not detected.
  static int Write(const char* path, const unsigned char* data, unsigned int length);
};

}  // namespace TavoCamImgSDK
