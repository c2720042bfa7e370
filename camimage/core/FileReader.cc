#include "FileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>

#include "core/LargeBlock.h"
#include "core/Status.h"

namespace TavoCamImgSDK {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

// fopen(path, "rb"), except that opening never waits: a FIFO without a writer
// would block fopen for good. Non-regular files are refused after opening.
FILE* OpenForReading(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "rb");
  if (f == nullptr) close(fd);
  return f;
}

// Reads up to size bytes; a file that shrank meanwhile leaves zeros rather
// than stale heap bytes behind what it gave. False on a read error (a failing
// medium): the bytes are then not the file's.
bool ReadInto(unsigned char* dst, long size, FILE* f) {
  const size_t got = std::fread(dst, 1, static_cast<size_t>(size), f);
  if (got < static_cast<size_t>(size)) {
    if (std::ferror(f)) return false;
    std::memset(dst + got, 0, static_cast<size_t>(size) - got);
  }
  return true;
}

// Size of an open stream, or -1 when it is not a regular file whose size fits
// the signed 32-bit length (fopen also opens directories, pipes and devices).
long RegularFileSize(FILE* f) {
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f);
  if (size < 0 || size > INT_MAX || std::fseek(f, 0, SEEK_SET) != 0) return -1;
  return size;
}

}  // namespace

FileReader::FileReader() : pFile(nullptr), nReadLength(0), pReadBuffer(nullptr) {}

FileReader::~FileReader() {
  if (pFile) std::fclose(pFile);
  delete[] pReadBuffer;
}

int FileReader::Read(const char* path) {
  if (path == nullptr) return kBadArgument;
  pFile = OpenForReading(path);
  if (pFile == nullptr) return kCannotOpen;
  const long size = RegularFileSize(pFile);
  if (size < 0) {
    std::fclose(pFile);
    pFile = nullptr;
    return kCannotOpen;
  }
  // The earlier bytes go only once the new ones are all read.
  std::unique_ptr<unsigned char[]> bytes(NewBlock(static_cast<size_t>(size)));
  const bool read = ReadInto(bytes.get(), size, pFile);
  std::fclose(pFile);
  pFile = nullptr;
  if (!read) return kCannotOpen;
  delete[] pReadBuffer;
  pReadBuffer = bytes.release();
  nReadLength = static_cast<int>(size);
  return kOk;
}

int FileReader::ReadToBuffer(const char* path, Buffer** out) {
  if (path == nullptr || out == nullptr) return kBadArgument;
  FILE* f = OpenForReading(path);
  if (f == nullptr) return kCannotOpen;
  const long size = RegularFileSize(f);
  if (size < 0) {
    std::fclose(f);
    return kCannotOpen;
  }
  // Held so that a throwing Alloc (heap exhausted) closes the file and frees
  // the buffer object on its way out.
  std::unique_ptr<FILE, FileCloser> file(f);
  std::unique_ptr<Buffer> buffer(new Buffer());
  if (!buffer->Alloc(static_cast<int>(size))) return kNoStorage;
  if (!ReadInto(buffer->GetBufAddr(), size, f)) return kCannotOpen;
  file.reset();
  *out = buffer.release();
  return kOk;
}

}  // namespace TavoCamImgSDK
