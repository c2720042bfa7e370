// Writes a block of bytes to a file.
#pragma once

#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

class TAVO_API FileWriter {
 public:
  // 0 done; 1 null path, null data or zero length (no file is made); 8 the
  // file cannot be created ("cann't create file: %s") or not every byte
  // reached it ("cann't write file: %s"), logged with the path; errno then
  // still tells the system's reason. A new path or a regular file is written
  // beside it and renamed over it once all is on disk, so a failure leaves no
  // partial file and an existing file as it was; a device, FIFO or symbolic
  // link is written in place.
  static int Write(const char* path, const unsigned char* data, unsigned int length);
};

}  // namespace TavoCamImgSDK
