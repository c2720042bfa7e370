// Writes the input to a file and reads it back with both FileReader paths.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FileReader.h"

using TavoCamImgSDK::Buffer;
using TavoCamImgSDK::FileReader;

namespace {

const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/tavo-file-reader-fuzz-" + std::to_string(getpid());
  }();
  // Registered once the path is built, so that it runs before the path's
  // destructor (exit handlers run in reverse order).
  static const int cleanup = std::atexit([] { std::remove(path.c_str()); });
  (void)cleanup;
  return path;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ScratchPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  // A reader that already holds something, so Read also replaces bytes.
  FileReader reader;
  Check(reader.Read(path.c_str()) == 0);
  Check(reader.Read(path.c_str()) == 0);
  Check(reader.GetReadLength() == static_cast<int>(size));
  Check(size == 0 || std::memcmp(reader.GetReadBuffer(), data, size) == 0);

  Buffer* out = nullptr;
  const int status = FileReader::ReadToBuffer(path.c_str(), &out);
  std::unique_ptr<Buffer> owned(out);
  if (size == 0) {
    Check(status == 2 && out == nullptr);
  } else {
    Check(status == 0 && out != nullptr && out->GetSize() == static_cast<int>(size));
    Check(std::memcmp(out->GetBufAddr(), data, size) == 0);
  }
  return 0;
}
