// Every file-reading entry point against a table of bad and odd inputs. Each
// must give its status without crashing, and on failure hand nothing back
// (no bitmap, no buffer, head and sizes untouched).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Bitmap.h"
#include "Buffer.h"
#include "FileReader.h"
#include "ImageDecoderJPEG.h"
#include "YUVutils.h"
#include "odd_jpegs.h"
#include "temp_dir.h"

namespace {

using namespace TavoCamImgSDK;
using tavotest::JpegKind;

// Statuses of every entry point for one input.
struct Want {
  int decode;  // Decode, RGBA and grey output
  int head;  // DecodeHead
  int mem;  // DecodeFromFile_Mem at 1/1
  int mem8;  // DecodeFromFile_Mem at 1/8
  int nv21;  // YUVutils::DecodeJpegFileToYVU420sp
  int read;  // FileReader::Read
  int read_buffer;  // FileReader::ReadToBuffer
};

struct Case {
  std::string name;
  std::string path;
  Want want;
};

// Runs every entry point on path, checks the statuses and that a failure
// hands nothing back; returns the RGBA picture of a successful Decode.
std::vector<uint8_t> CheckAll(const std::string& path, const Want& want) {
  std::vector<uint8_t> picture;
  for (eTavoCamImgClrFmt format : {ClrFmt_RGBA, ClrFmt_Gray}) {
    ImageDecoderJPEG decoder;
    decoder.SetOutputFormat(format);
    Bitmap* bitmap = nullptr;
    EXPECT_EQ(decoder.Decode(path.c_str(), &bitmap), want.decode) << "Decode, format " << format;
    std::unique_ptr<Bitmap> owned(bitmap);
    if (want.decode != 0) {
      EXPECT_EQ(bitmap, nullptr) << "Decode handed back a bitmap with status " << want.decode;
    } else if (bitmap != nullptr && format == ClrFmt_RGBA) {
      picture.assign(bitmap->GetDataAddrReadOnly(), bitmap->GetDataAddrReadOnly() + bitmap->GetSize());
    }
  }

  ImageDecoderJPEG decoder;
  IImageDecoder::ImageHead head{-7, -7};
  EXPECT_EQ(decoder.DecodeHead(path.c_str(), head), want.head) << "DecodeHead";
  if (want.head != 0) {
    EXPECT_EQ(head.nWidth, -7);
    EXPECT_EQ(head.nHeight, -7);
  }

  for (auto [scale, status] :
       {std::pair{IImageDecoder::Scale_1_1, want.mem}, std::pair{IImageDecoder::Scale_1_8, want.mem8}}) {
    // A bitmap stored before decompression stays the caller's, whatever
    // the status.
    Bitmap* bitmap = nullptr;
    EXPECT_EQ(decoder.DecodeFromFile_Mem(path.c_str(), scale, &bitmap), status)
        << "DecodeFromFile_Mem, scale " << scale;
    delete bitmap;
  }

  Buffer* frame = nullptr;
  int w = -7, h = -7;
  EXPECT_EQ(YUVutils::DecodeJpegFileToYVU420sp(path.c_str(), &frame, &w, &h), want.nv21) << "DecodeJpegFileToYVU420sp";
  std::unique_ptr<Buffer> owned_frame(frame);
  if (want.nv21 != 0) {
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
  }

  FileReader reader;
  EXPECT_EQ(reader.Read(path.c_str()), want.read) << "FileReader::Read";
  Buffer* bytes = nullptr;
  EXPECT_EQ(FileReader::ReadToBuffer(path.c_str(), &bytes), want.read_buffer) << "FileReader::ReadToBuffer";
  std::unique_ptr<Buffer> owned_bytes(bytes);
  if (want.read_buffer != 0) {
    EXPECT_EQ(bytes, nullptr);
  }
  return picture;
}

class BadInputTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const std::string& bytes) { return dir_.Write(name, bytes); }
  tavotest::TempDir dir_;
};

constexpr Want kUnreadable{3, 1, 3, 3, 3, 3, 3};  // not a regular file, or missing
constexpr Want kNoJpeg{4, 4, 5, 5, 4, 0, 0};  // read, but no usable header
constexpr Want kBadData{5, 0, 5, 5, 5, 0, 0};  // header fine, pixels not
constexpr Want kGood{0, 0, 0, 0, 0, 0, 0};

TEST_F(BadInputTest, TableOfInputs) {
  const std::string real = tavotest::OddJpeg(JpegKind::kBaseline);
  ASSERT_EQ(mkfifo(dir_.File("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir_.File("folder").c_str(), 0700), 0);
  const std::vector<Case> cases = {
      {"empty file", Put("empty.jpg", ""), {4, 4, 5, 5, 4, 0, 2}},
      {"text", Put("text.jpg", "not a picture\n"), kNoJpeg},
      // Beyond libjpeg's 65,500 pixels a side: the header is refused.
      {"65535 x 65535 header", Put("huge.jpg", tavotest::WithSides(real, 65535, 65535)), kNoJpeg},
      // Over a signed 32-bit size at full size; at 1/8 (8188 x 8188) the
      // bitmap fits, but the data runs out.
      {"65500 x 65500 header", Put("large.jpg", tavotest::WithSides(real, 65500, 65500)), {2, 0, 2, 5, 2, 0, 0}},
      {"CMYK", Put("cmyk.jpg", tavotest::OddJpeg(JpegKind::kCmyk)), kBadData},
      {"12-bit samples", Put("twelve.jpg", tavotest::AsTwelveBit(real)), kNoJpeg},
      {"folder", dir_.File("folder"), kUnreadable},
      {"FIFO without a writer", dir_.File("fifo"), kUnreadable},
      {"/dev/zero", "/dev/zero", kUnreadable},
      {"missing", dir_.File("missing.jpg"), kUnreadable},
      {"progressive", Put("progressive.jpg", tavotest::OddJpeg(JpegKind::kProgressive)), kGood},
      {"arithmetic-coded", Put("arithmetic.jpg", tavotest::OddJpeg(JpegKind::kArithmetic)), kGood},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckAll(c.path, c.want);
  }
}

TEST_F(BadInputTest, ProgressiveAndArithmeticDecodeAsTheBaselinePicture) {
  const std::vector<uint8_t> baseline = CheckAll(Put("b.jpg", tavotest::OddJpeg(JpegKind::kBaseline)), kGood);
  ASSERT_EQ(baseline.size(), size_t{48} * 32 * 4);
  EXPECT_EQ(CheckAll(Put("p.jpg", tavotest::OddJpeg(JpegKind::kProgressive)), kGood), baseline);
  EXPECT_EQ(CheckAll(Put("a.jpg", tavotest::OddJpeg(JpegKind::kArithmetic)), kGood), baseline);
}

TEST_F(BadInputTest, TruncatedAtEveryMarker) {
  // With a restart marker after every MCU, so that the cuts fall inside the
  // pixel data too.
  const std::string j = tavotest::OddJpeg(JpegKind::kRestarts);
  const std::vector<size_t> markers = tavotest::MarkerOffsets(j);
  size_t sos = 0;
  for (size_t at : markers) {
    if (static_cast<uint8_t>(j[at + 1]) == 0xDA) sos = at;
  }
  ASSERT_GT(sos, 0u);
  ASSERT_GT(markers.size(), 12u);
  ASSERT_EQ(markers.back() + 2, j.size());  // EOI last
  for (size_t at : markers) {
    for (size_t cut : {at, at + 1}) {
      SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << j.size());
      const std::string path = Put("cut.jpg", j.substr(0, cut));
      Want want = cut == 0 ? Want{4, 4, 5, 5, 4, 0, 2} : kNoJpeg;
      if (cut > sos + 1) want = kBadData;  // the whole header is there
      CheckAll(path, want);
    }
  }
}

// A regular file that gives fewer bytes than its size (sysfs reports a page):
// what a file that shrinks between the size check and the read looks like.
TEST_F(BadInputTest, FileGivingFewerBytesThanItsSize) {
  std::string path;
  for (const char* p : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    struct stat st;
    if (stat(p, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 64 && access(p, R_OK) == 0) {
      path = p;
      break;
    }
  }
  if (path.empty()) GTEST_SKIP() << "no sysfs file to read here";
  const std::string text = tavotest::ReadAll(path);
  ASSERT_FALSE(text.empty());
  FileReader reader;
  ASSERT_EQ(reader.Read(path.c_str()), 0);
  ASSERT_GT(reader.GetReadLength(), static_cast<int>(text.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reader.GetReadBuffer()), text.size()), text);
  for (int i = static_cast<int>(text.size()); i < reader.GetReadLength(); ++i) {
    ASSERT_EQ(reader.GetReadBuffer()[i], 0) << "stale byte at " << i;
  }
  CheckAll(path, kNoJpeg);
}

// A JPEG cut and restored over and over while the entry points read it:
// whatever they catch, a whole or a cut file, they give a status and hand
// back only what they fully decoded.
TEST_F(BadInputTest, FileThatShrinksWhileRead) {
  const std::string j = tavotest::OddJpeg(JpegKind::kBaseline, 640, 480);
  const std::string path = Put("shrinking.jpg", j);
  std::atomic<bool> stop{false};
  std::thread cutter([&] {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (size_t len = j.size() / 2; !stop.load(); len = len > 64 ? len / 2 : j.size() / 2) {
      if (ftruncate(fd, static_cast<off_t>(len)) != 0) break;
      if (pwrite(fd, j.data() + len, j.size() - len, static_cast<off_t>(len)) < 0) break;
    }
    close(fd);
  });
  for (int i = 0; i < 200; ++i) {
    ImageDecoderJPEG decoder;
    Bitmap* bitmap = nullptr;
    const int status = decoder.Decode(path.c_str(), &bitmap);
    std::unique_ptr<Bitmap> owned(bitmap);
    ASSERT_TRUE(status == 0 || status == 4 || status == 5) << status;
    ASSERT_EQ(status == 0, bitmap != nullptr);
    if (bitmap) {
      ASSERT_EQ(bitmap->GetWidth(), 640);
      ASSERT_EQ(bitmap->GetHeight(), 480);
    }
    FileReader reader;
    ASSERT_EQ(reader.Read(path.c_str()), 0);
    const int n = reader.GetReadLength();
    ASSERT_LE(n, static_cast<int>(j.size()));
    // Each byte is the file's or a zero left where the file ended meanwhile.
    for (int k = 0; k < n; ++k) {
      const uint8_t got = reader.GetReadBuffer()[k];
      ASSERT_TRUE(got == static_cast<uint8_t>(j[k]) || got == 0) << k;
    }
  }
  stop = true;
  cutter.join();
}

}  // namespace
