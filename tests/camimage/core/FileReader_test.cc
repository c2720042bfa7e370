/*
 * Tests two ways of loading a file: a FileReader object that holds the bytes of its latest
 * successful Read, and the static ReadToBuffer, which hands a Buffer to the caller. Small files
 * are written to a temporary directory, then status codes, lengths and contents are compared. A
 * fixture derived from the first runs both ways over paths that cannot be loaded, one kind per
 * test case. A refused call has to leave earlier bytes or the caller's pointer as they were, and
 * descriptor counts taken around a call show whether it left a file open.
 */
#include "FileReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "temp_dir.h"

namespace TavoCamImgSDK {
namespace {

// Byte i is the low byte of i * 131 + 7, so the run starts 7, 138, 13. Because 131 is odd, 256
// neighbouring bytes hold each value once, zero included, which exposes code that stops at a zero
// byte.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return s;
}

// Copies by length, so zero bytes survive. Call it only after a successful Read, because a new
// reader has a null buffer.
std::string Held(FileReader& r) {
  return std::string(reinterpret_cast<const char*>(r.GetReadBuffer()), static_cast<size_t>(r.GetReadLength()));
}

size_t OpenFds() {
  size_t n = 0;
  // The descriptor that the iterator itself holds on the directory is counted too. It is there in
  // each call alike, so only the difference between two counts has meaning.
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

class FileReaderTest : public ::testing::Test {
 protected:
  tavotest::TempDir dir;
};

TEST_F(FileReaderTest, NewReaderHoldsNothing) {
  FileReader r;
  EXPECT_EQ(r.GetReadLength(), 0);
  EXPECT_EQ(r.GetReadBuffer(), nullptr);
}

TEST_F(FileReaderTest, ReadHoldsTheWholeFile) {
  const std::string data = Bytes(5000);
  FileReader r;
  ASSERT_EQ(r.Read(dir.Write("a.bin", data).c_str()), 0);
  EXPECT_EQ(r.GetReadLength(), 5000);
  EXPECT_EQ(Held(r), data);
}

TEST_F(FileReaderTest, NextReadReplacesTheBytes) {
  FileReader r;
  ASSERT_EQ(r.Read(dir.Write("a.bin", Bytes(5000)).c_str()), 0);
  ASSERT_EQ(r.Read(dir.Write("b.bin", "tiny").c_str()), 0);
  // The length has to fall from 5000 to 4 as well, or the tail of the first file would still show.
  EXPECT_EQ(Held(r), "tiny");
}

TEST_F(FileReaderTest, EmptyFileReadsAsZeroLength) {
  FileReader r;
  ASSERT_EQ(r.Read(dir.Write("a.bin", Bytes(10)).c_str()), 0);
  // For Read an empty file is a success, while ReadToBuffer answers 2 for one. The 10 bytes read
  // before it prove that the length is reset.
  EXPECT_EQ(r.Read(dir.Write("empty", "").c_str()), 0);
  EXPECT_EQ(r.GetReadLength(), 0);
}

TEST_F(FileReaderTest, NullPathReturns1AndKeepsEarlierBytes) {
  FileReader r;
  EXPECT_EQ(r.Read(nullptr), 1);
  EXPECT_EQ(r.GetReadBuffer(), nullptr);
  ASSERT_EQ(r.Read(dir.Write("a.bin", "abc").c_str()), 0);
  EXPECT_EQ(r.Read(nullptr), 1);
  EXPECT_EQ(Held(r), "abc");
}

// Paths that open (or not) but are no regular file of a representable size.
class FileReaderUnreadableTest : public FileReaderTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Returns the path for the case's kind; fds/paths it made live in the fixture.
  std::string PathFor(const std::string& kind) {
    if (kind == "missing") return dir.File("missing");
    if (kind == "missing-dir") return dir.File("no/such/file");
    if (kind == "directory") return dir.path();
    // Opens without trouble but delivers no bytes, so it has to be told apart from an empty
    // regular file, which Read accepts with 0.
    if (kind == "device") return "/dev/null";
    // Never reaches an end of file, so a reader that loops until the end would not return.
    if (kind == "zero-device") return "/dev/zero";
    if (kind == "pipe") {
      // The write end stays open, so opening the read end does not block.
      EXPECT_EQ(pipe(pipe_), 0);
      // On Linux this path opens the pipe anew by name, which gives the tests a pipe without a
      // file in the directory.
      return "/proc/self/fd/" + std::to_string(pipe_[0]);
    }
    // 2147483648 bytes, one more than a signed 32-bit length can hold. Widening INT_MAX before
    // adding 1 avoids signed overflow.
    if (kind == "over-2GiB") return Sparse(int64_t{INT_MAX} + 1);
    // Its size taken in 32 bits would be a small, readable 5.
    if (kind == "over-4GiB") return Sparse((int64_t{1} << 32) + 5);
    ADD_FAILURE() << kind;
    return "";
  }
  // A sparse file (no space on disk) of the given size. ftruncate64: where
  // off_t is 32 bits (armhf), plain ftruncate cannot reach these sizes.
  std::string Sparse(int64_t size) {
    const std::string p = dir.File("big");
    int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate64(fd, size), 0);
    close(fd);
    return p;
  }
  // Runs after the test body, so the pipe ends stay open across both descriptor counts. The value
  // -1 marks an end that was not made.
  void TearDown() override {
    if (pipe_[0] >= 0) close(pipe_[0]);
    if (pipe_[1] >= 0) close(pipe_[1]);
  }
  int pipe_[2] = {-1, -1};
};

TEST_P(FileReaderUnreadableTest, ReadReturns3AndKeepsEarlierBytes) {
  FileReader r;
  ASSERT_EQ(r.Read(dir.Write("earlier", "earlier bytes").c_str()), 0);
  // Kept to compare addresses later: a failed Read must leave the held storage in place, not just
  // equal bytes.
  const unsigned char* earlier = r.GetReadBuffer();
  const std::string path = PathFor(GetParam());
  // Counted after PathFor, since the pipe case opens two descriptors that are meant to stay.
  const size_t fds = OpenFds();
  EXPECT_EQ(r.Read(path.c_str()), 3);
  EXPECT_EQ(OpenFds(), fds);  // nothing left open
  EXPECT_EQ(r.GetReadBuffer(), earlier);
  EXPECT_EQ(Held(r), "earlier bytes");
}

TEST_P(FileReaderUnreadableTest, ReadToBufferReturns3) {
  const std::string path = PathFor(GetParam());
  Buffer* out = nullptr;
  const size_t fds = OpenFds();
  EXPECT_EQ(FileReader::ReadToBuffer(path.c_str(), &out), 3);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(OpenFds(), fds);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileReaderUnreadableTest,
                         ::testing::Values("missing", "missing-dir", "directory", "device", "zero-device", "pipe",
                                           "over-2GiB", "over-4GiB"),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores here, so
                           // "over-2GiB" becomes "over_2GiB". The names must also stay distinct
                           // after this change.
                           std::string s = info.param;
                           for (auto& c : s)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });

TEST_F(FileReaderTest, ReadToBufferHandsOutTheFile) {
  const std::string data = Bytes(5000);
  Buffer* out = nullptr;
  const size_t fds = OpenFds();
  ASSERT_EQ(FileReader::ReadToBuffer(dir.Write("a.bin", data).c_str(), &out), 0);
  // The caller owns the Buffer, and taking it before the checks frees it even when one of them
  // ends the test.
  std::unique_ptr<Buffer> owned(out);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetSize(), 5000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out->GetBufAddr()), 5000), data);
  EXPECT_EQ(OpenFds(), fds);
}

TEST_F(FileReaderTest, ReadToBufferOfEmptyFileReturns2AndClosesIt) {
  const std::string path = dir.Write("empty", "");
  Buffer marker;
  // A non-null start value shows that the pointer is not written at all, which a null one could
  // not tell from being set to null. It points to a local object, so it must not be deleted.
  Buffer* out = &marker;
  const size_t fds = OpenFds();
  EXPECT_EQ(FileReader::ReadToBuffer(path.c_str(), &out), 2);
  EXPECT_EQ(out, &marker);
  EXPECT_EQ(OpenFds(), fds);
}

TEST_F(FileReaderTest, ReadToBufferRefusesNullArguments) {
  const std::string path = dir.Write("a.bin", "abc");
  Buffer* out = nullptr;
  EXPECT_EQ(FileReader::ReadToBuffer(nullptr, &out), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(FileReader::ReadToBuffer(path.c_str(), nullptr), 1);
}

}  // namespace
}  // namespace TavoCamImgSDK
