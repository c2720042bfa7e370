#include "FileWriter.h"

#include <cstdio>

#include "Log.h"

namespace TavoCamImgSDK {

int FileWriter::Write(const char* path, const unsigned char* data, unsigned int length) {
  if (path == nullptr || data == nullptr || length == 0) return 1;
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    Log::e("TavoCameraImageSDK", "cann't create file: %s", path);
    return 8;
  }
  std::fwrite(data, 1, length, f);
  std::fclose(f);
  return 0;
}

}  // namespace TavoCamImgSDK
