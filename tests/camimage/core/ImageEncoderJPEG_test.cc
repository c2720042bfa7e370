/*
 * Tests JPEG encoding of bitmaps to a file and to a memory block. Results are inspected or decoded
 * again through TurboJPEG helpers and compared with the source pixels or with each other. Refused
 * input gives 7, a failure inside TurboJPEG 6 and a failed file write 8; the YUV file encoders are
 * checked for that last status too. Memory blocks belong to the caller, who releases them with
 * free.
 */
#include "ImageEncoderJPEG.h"
#include "YUVutils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "log_capture.h"
#include "temp_dir.h"

using namespace TavoCamImgSDK;

namespace {

class EncoderTest : public ::testing::Test {
 protected:
  tavotest::TempDir dir;
  ImageEncoderJPEG encoder;
  // Has to stay declared before rgba: members are initialised in declaration order, and rgba is
  // built from this vector's data.
  std::vector<uint8_t> px = codectest::PictureRGBA(96, 64);
  Bitmap rgba{96, 64, ClrFmt_RGBA, px.data()};
};

TEST_F(EncoderTest, ComponentsFollowTheBitmapFormat) {
  std::vector<uint8_t> luma(96 * 64);
  // Takes the second byte of each pixel, green, as the grey value, which gives the grey bitmap
  // real picture content.
  for (size_t i = 0; i < luma.size(); ++i) luma[i] = px[i * 4 + 1];
  Bitmap grey(96, 64, ClrFmt_Gray, luma.data());

  const std::string grey_path = dir.File("g.jpg");
  ASSERT_EQ(0, encoder.Encode(&grey, grey_path.c_str(), 90));
  const codectest::JpegInfo g = codectest::Inspect(tavotest::ReadAll(grey_path));
  EXPECT_EQ(0, g.ok);
  EXPECT_EQ(TJSAMP_GRAY, g.subsamp);
  EXPECT_EQ(TJCS_GRAY, g.colorspace);
  EXPECT_EQ(96, g.width);
  EXPECT_EQ(64, g.height);

  const std::string colour_path = dir.File("c.jpg");
  ASSERT_EQ(0, encoder.Encode(&rgba, colour_path.c_str(), 90));
  const codectest::JpegInfo c = codectest::Inspect(tavotest::ReadAll(colour_path));
  EXPECT_EQ(0, c.ok);
  EXPECT_EQ(TJSAMP_444, c.subsamp);
  EXPECT_EQ(TJCS_YCbCr, c.colorspace);
}

TEST_F(EncoderTest, AlphaIsDropped) {
  std::vector<uint8_t> other = px;
  // Changes only the alpha bytes, to the low byte of i * 7: 21 at index 3, 49 at index 7. Colour
  // stays equal, so the two JPEGs must match byte for byte.
  for (size_t i = 3; i < other.size(); i += 4) other[i] = static_cast<uint8_t>(i * 7);
  Bitmap see_through(96, 64, ClrFmt_RGBA, other.data());
  unsigned char* a = nullptr;
  unsigned char* b = nullptr;
  int na = 0, nb = 0;
  ASSERT_EQ(0, encoder.Encode(&rgba, a, na, 85));
  ASSERT_EQ(0, encoder.Encode(&see_through, b, nb, 85));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a), na), std::string(reinterpret_cast<char*>(b), nb));
  std::free(a);
  std::free(b);
}

TEST_F(EncoderTest, RoundTripStaysClose) {
  unsigned char* block = nullptr;
  int size = 0;
  ASSERT_EQ(0, encoder.Encode(&rgba, block, size, 95));
  const std::vector<uint8_t> back =
      codectest::DecodeDirect(std::string(reinterpret_cast<char*>(block), size), TJPF_RGBA);
  std::free(block);
  ASSERT_EQ(px.size(), back.size());
  EXPECT_LT(codectest::MeanAbsDiff(px.data(), back.data(), 96 * 64, 4), 2.0);
}

TEST_F(EncoderTest, FileAndMemoryGiveTheSameBytes) {
  const std::string path = dir.File("same.jpg");
  ASSERT_EQ(0, encoder.Encode(&rgba, path.c_str(), 75));
  unsigned char* block = nullptr;
  int size = 0;
  ASSERT_EQ(0, encoder.Encode(&rgba, block, size, 75));
  EXPECT_EQ(tavotest::ReadAll(path), std::string(reinterpret_cast<char*>(block), size));
  std::free(block);
}

TEST_F(EncoderTest, EachMemoryEncodeMakesAFreshBlock) {
  unsigned char* block = nullptr;
  int size = 0;
  ASSERT_EQ(0, encoder.Encode(&rgba, block, size, 90));
  unsigned char* first = block;
  const std::string first_bytes(reinterpret_cast<char*>(first), size);
  // The pointer still holds the first block when it is passed in again. The encoder neither reuses
  // nor frees that block but overwrites the pointer, so a caller that keeps no copy of the old one
  // leaks it.
  ASSERT_EQ(0, encoder.Encode(&rgba, block, size, 90));
  EXPECT_NE(first, block);
  // Reads the first block after the second encode to prove that it is still valid and unchanged.
  EXPECT_EQ(first_bytes, std::string(reinterpret_cast<char*>(first), first_bytes.size()));
  EXPECT_EQ(0, codectest::Inspect(std::string(reinterpret_cast<char*>(block), size)).ok);
  std::free(first);
  std::free(block);
}

TEST_F(EncoderTest, RefusalsAndFailures) {
  const std::string path = dir.File("x.jpg");
  std::vector<uint8_t> raw(16 * 16 * 4, 0);
  Bitmap unknown(16, 16, static_cast<eTavoCamImgClrFmt>(3), raw.data());
  Bitmap no_storage(0, 0, ClrFmt_RGBA);
  // 70000 * 70000 * 4 is 19.6e9 bytes.
  Bitmap too_big(70000, 70000, ClrFmt_RGBA);  // bytes beyond int: no storage
  // Compared but never dereferenced or freed. With the size of -5 it shows that a failed encode
  // writes neither output.
  unsigned char* const kSentinel = reinterpret_cast<unsigned char*>(0x10);
  for (const Bitmap* b : {static_cast<const Bitmap*>(nullptr), static_cast<const Bitmap*>(&unknown),
                          static_cast<const Bitmap*>(&no_storage), static_cast<const Bitmap*>(&too_big)}) {
    EXPECT_EQ(7, encoder.Encode(b, path.c_str(), 90));
    unsigned char* out = kSentinel;
    int size = -5;
    EXPECT_EQ(7, encoder.Encode(b, out, size, 90));
    EXPECT_EQ(kSentinel, out);
    EXPECT_EQ(-5, size);
  }
  EXPECT_EQ(7, encoder.Encode(&rgba, static_cast<const char*>(nullptr), 90));
  // None of the refused calls may have created the file. This is checked before the quality test
  // below uses the same path.
  EXPECT_FALSE(std::ifstream(path).good());

  // TurboJPEG refuses a quality outside 0-100.
  EXPECT_EQ(6, encoder.Encode(&rgba, path.c_str(), 101));
  unsigned char* out = kSentinel;
  int size = -5;
  EXPECT_EQ(6, encoder.Encode(&rgba, out, size, -1));
  EXPECT_EQ(kSentinel, out);
  EXPECT_EQ(-5, size);
}

TEST_F(EncoderTest, MissingDirectoryIsLogged) {
  const std::string path = dir.File("no/such/dir/x.jpg");
  tavotest::LogCapture cap;
  EXPECT_EQ(8, encoder.Encode(&rgba, path.c_str(), 90));
  EXPECT_EQ(std::vector<std::string>{"cann't create file: " + path}, cap.Texts("TavoCameraImageSDK"));
}

// A file that cannot take the bytes is the file writer's 8, passed on by the
// file encoders, and never a success.
TEST_F(EncoderTest, DeviceThatRefusesTheBytesGives8) {
  tavotest::LogCapture cap;
  EXPECT_EQ(8, encoder.Encode(&rgba, "/dev/full", 90));
  // A 96x64 frame in 4:2:0 takes 6144 luma bytes plus 3072 for the chroma pairs, 9216 in all. The
  // content is irrelevant here, as only the write is meant to fail.
  std::vector<uint8_t> frame(96 * 64 * 3 / 2, 128);
  EXPECT_EQ(8, YUVutils::EncodeYVU420spToJpegFile(frame.data(), 96, 64, "/dev/full"));
  EXPECT_EQ(8, YUVutils::EncodeYUV420spToJpegFile(frame.data(), 96, 64, "/dev/full"));
  // One line for each of the three calls above, all with the same text because they share the file
  // writer's message.
  EXPECT_EQ(std::vector<std::string>(3, "cann't write file: /dev/full"), cap.Texts("TavoCameraImageSDK"));
}

}  // namespace
