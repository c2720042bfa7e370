// Reads a whole file into memory.
#pragma once

#include <cstdio>

#include "Buffer.h"
#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

// Statuses: 0 done; 1 null path (or, for ReadToBuffer, null out-pointer);
// 2 (ReadToBuffer) no storage for the bytes, i.e. an empty file; 3 the path
// cannot be opened or is not a regular file whose size fits a signed 32-bit
// length (a directory, a pipe, a device, a file over 2 GiB), or reading it
// failed part-way (an I/O error; the bytes read are dropped). On status 3 the
// bytes of an earlier Read stay available. A file that shrinks while being
// read leaves the rest of the buffer zeroed; the length stays the size found
// first.
class TAVO_API FileReader {
 public:
  FileReader();
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  int Read(const char* path);  // the whole file into the reader's buffer
  int GetReadLength() const { return nReadLength; }  // bytes held after the last successful Read
  // Owned by the reader; valid until the next successful open or destruction.
  unsigned char* GetReadBuffer() { return pReadBuffer; }

  // On success *out receives a new Buffer holding the file; the caller owns it.
  static int ReadToBuffer(const char* path, Buffer** out);

 private:
  FILE* pFile;
  int nReadLength;
  unsigned char* pReadBuffer;
};

}  // namespace TavoCamImgSDK
