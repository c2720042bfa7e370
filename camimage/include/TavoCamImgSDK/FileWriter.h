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
  // link is written in place. So is a file that may be written but not
  // replaced (the rename refused with EPERM, EACCES, EBUSY or EXDEV, e.g.
  // another user's file in a sticky folder such as /tmp): the file beside it
  // is removed first. A failed in-place write of a regular file has lost its
  // old contents: the file is removed, or left empty where the removal is
  // refused too, never holding part of the data.
  static int Write(const char* path, const unsigned char* data, unsigned int length);
};

}  // namespace TavoCamImgSDK
