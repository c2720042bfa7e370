// A medium that fails part-way through a file. This binary interposes fread
// and read (glibc's fread does not go through an interposed read): once armed
// for one file, they hand out its first half and then fail with EIO.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Bitmap.h"
#include "FileReader.h"
#include "ImageDecoderJPEG.h"
#include "ImageEncoderJPEG.h"
#include "YUVutils.h"
#include "temp_dir.h"

namespace {

// The failing file (device and inode) and the bytes it still gives.
std::atomic<bool> g_armed{false};
dev_t g_dev;
ino_t g_ino;
std::atomic<size_t> g_budget{0};

bool IsArmedFile(int fd) {
  if (!g_armed.load()) return false;
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_dev == g_dev && st.st_ino == g_ino;
}

// How much of `want` may still be given; 0 means the medium fails now.
size_t Take(size_t want) {
  const size_t left = g_budget.load();
  const size_t n = want < left ? want : left;
  g_budget.store(left - n);
  return n;
}

void Arm(const std::string& path, size_t good_bytes) {
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  g_dev = st.st_dev;
  g_ino = st.st_ino;
  g_budget.store(good_bytes);
  g_armed.store(true);
}

struct Disarm {
  ~Disarm() { g_armed.store(false); }
};

template <typename Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) size_t fread(void* ptr, size_t size, size_t n, FILE* f) {
  static const auto real = Next<size_t (*)(void*, size_t, size_t, FILE*)>("fread");
  if (size == 0 || !IsArmedFile(fileno(f))) return real(ptr, size, n, f);
  const size_t want = size * n;
  const size_t give = Take(want);
  const size_t got = give ? real(ptr, 1, give, f) : 0;
  if (got < want) {
    // As glibc marks a stream whose read(2) failed.
    f->_flags |= _IO_ERR_SEEN;
    errno = EIO;
  }
  return got / size;
}

extern "C" __attribute__((visibility("default"))) ssize_t read(int fd, void* buf, size_t count) {
  static const auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (count == 0 || !IsArmedFile(fd)) return real(fd, buf, count);
  const size_t give = Take(count);
  if (give == 0) {
    errno = EIO;
    return -1;
  }
  return real(fd, buf, give);
}

namespace TavoCamImgSDK {
namespace {

std::string Bytes(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed) & 0xFF);
  return s;
}

// A 640 x 480 JPEG with detail all over, so that half of it is not a picture.
std::string Jpeg() {
  Bitmap picture(640, 480, ClrFmt_RGBA);
  const std::string noise = Bytes(static_cast<size_t>(picture.GetSize()), 3);
  std::memcpy(picture.GetDataAddr(), noise.data(), noise.size());
  ImageEncoderJPEG encoder;
  unsigned char* block = nullptr;
  int size = 0;
  EXPECT_EQ(encoder.Encode(&picture, block, size, 90), 0);
  std::string s(reinterpret_cast<const char*>(block), static_cast<size_t>(size));
  tjFree(block);
  return s;
}

class FileReadErrorTest : public ::testing::Test {
 protected:
  tavotest::TempDir dir;
  Disarm disarm;
};

TEST_F(FileReadErrorTest, ReadReturns3AndKeepsTheEarlierBytes) {
  FileReader r;
  ASSERT_EQ(r.Read(dir.Write("earlier", "earlier bytes").c_str()), 0);
  const std::string path = dir.Write("frame.yuv", Bytes(460800, 7));
  Arm(path, 230400);
  EXPECT_EQ(r.Read(path.c_str()), 3);
  EXPECT_EQ(r.GetReadLength(), 13);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.GetReadBuffer()), 13), "earlier bytes");
}

TEST_F(FileReadErrorTest, ReadToBufferReturns3AndHandsOutNothing) {
  const std::string path = dir.Write("frame.yuv", Bytes(460800, 7));
  Arm(path, 230400);
  Buffer* out = nullptr;
  EXPECT_EQ(FileReader::ReadToBuffer(path.c_str(), &out), 3);
  EXPECT_EQ(out, nullptr);
  delete out;
}

TEST_F(FileReadErrorTest, DecodersReportTheFileAsUnreadable) {
  const std::string jpeg = Jpeg();
  const std::string path = dir.Write("picture.jpg", jpeg);
  ImageDecoderJPEG decoder;
  Bitmap* out = nullptr;
  Arm(path, jpeg.size() / 2);
  EXPECT_EQ(decoder.Decode(path.c_str(), &out), 3);
  EXPECT_EQ(out, nullptr);
  delete out;

  Arm(path, jpeg.size() / 2);
  Buffer* nv21 = nullptr;
  EXPECT_EQ(YUVutils::DecodeJpegFileToYVU420sp(path.c_str(), &nv21, nullptr, nullptr), 3);
  EXPECT_EQ(nv21, nullptr);
  delete nv21;

  // Unarmed, the same file decodes: the failure was the medium's.
  g_armed.store(false);
  ASSERT_EQ(decoder.Decode(path.c_str(), &out), 0);
  std::unique_ptr<Bitmap> decoded(out);
  EXPECT_EQ(out->GetWidth(), 640);
}

}  // namespace
}  // namespace TavoCamImgSDK
