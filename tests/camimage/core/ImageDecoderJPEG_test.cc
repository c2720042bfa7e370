/*
 * Tests JPEG decoding by header only (DecodeHead), at full size (Decode) and at a reduced scale
 * (DecodeFromFile_Mem). Pictures are generated, written to a temporary directory, decoded, and
 * compared with the result of calling TurboJPEG directly or with the source pixels. The other
 * tests fix the status codes for bad files, null arguments and oversized headers, and what the
 * output pointer holds after a failure. Bitmaps that the decoder makes belong to the caller, so
 * the tests put them in a unique_ptr.
 */
#include "ImageDecoderJPEG.h"

#include <android/log.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "log_capture.h"
#include "temp_dir.h"

using namespace TavoCamImgSDK;
using codectest::ColourJpeg;

namespace {

#if TAVO_SMALL_TESTS
// A sixteenth of the pixels of the full-size run. The tests derive their expectations from these
// constants, so the values can change without other edits.
constexpr int kBigW = 1000, kBigH = 750;
#else
constexpr int kBigW = 4000, kBigH = 3000;
#endif

class DecoderTest : public ::testing::Test {
 protected:
  tavotest::TempDir dir;
  ImageDecoderJPEG decoder;
  // A marker that is only compared and never dereferenced. Finding it unchanged proves that a
  // failed Decode did not write its output pointer, not even with null.
  Bitmap* const kUntouched = reinterpret_cast<Bitmap*>(0x1234);
};

TEST_F(DecoderTest, DecodesFullColourPictureToRGBAWithOpaqueAlpha) {
  const std::string jpeg = ColourJpeg(kBigW, kBigH);
  const std::string path = dir.Write("big.jpg", jpeg);
  IImageDecoder::ImageHead head{0, 0};
  EXPECT_EQ(0, decoder.DecodeHead(path.c_str(), head));
  EXPECT_EQ(kBigW, head.nWidth);
  EXPECT_EQ(kBigH, head.nHeight);

  Bitmap* b = nullptr;
  ASSERT_EQ(0, decoder.Decode(path.c_str(), &b));
  std::unique_ptr<Bitmap> own(b);
  EXPECT_EQ(kBigW, b->GetWidth());
  EXPECT_EQ(kBigH, b->GetHeight());
  EXPECT_EQ(ClrFmt_RGBA, b->GetFormat());
  EXPECT_EQ(kBigW * kBigH * 4, b->GetSize());
  // Decoding the same bytes straight through the library gives the reference, and the match has to
  // be exact, not merely close.
  const std::vector<uint8_t> direct = codectest::DecodeDirect(jpeg, TJPF_RGBA);
  ASSERT_EQ(direct.size(), static_cast<size_t>(b->GetSize()));
  EXPECT_EQ(0, std::memcmp(direct.data(), b->GetDataAddr(), direct.size()));
  // Alpha is the fourth byte of a pixel, so the walk starts at 3 and steps by 4.
  for (int i = 3; i < b->GetSize(); i += 4) ASSERT_EQ(255, b->GetDataAddr()[i]);
}

TEST_F(DecoderTest, RoundTripOfPictureStaysClose) {
  const std::vector<uint8_t> px = codectest::PictureRGBA(320, 240);
  // Full-resolution chroma and quality 95 keep the loss small, which is what makes a mean
  // difference below 2 a fair limit.
  const std::string path = dir.Write("p.jpg", codectest::Compress(px, 320, 240, TJPF_RGBA, TJSAMP_444, 95));
  Bitmap* b = nullptr;
  ASSERT_EQ(0, decoder.Decode(path.c_str(), &b));
  std::unique_ptr<Bitmap> own(b);
  EXPECT_LT(codectest::MeanAbsDiff(px.data(), b->GetDataAddr(), 320 * 240, 4), 2.0);
}

TEST_F(DecoderTest, OutputFormatSelectsGreyForDecodeOnly) {
  const std::string jpeg = ColourJpeg(64, 48);
  const std::string path = dir.Write("c.jpg", jpeg);
  // Here 1 means accepted and 0 refused, the reverse of the decode calls, where 0 is success. The
  // two refused values must leave grey in force, as the next Decode shows.
  EXPECT_EQ(1, decoder.SetOutputFormat(ClrFmt_Gray));
  EXPECT_EQ(0, decoder.SetOutputFormat(static_cast<eTavoCamImgClrFmt>(0)));
  EXPECT_EQ(0, decoder.SetOutputFormat(static_cast<eTavoCamImgClrFmt>(3)));

  Bitmap* grey = nullptr;
  ASSERT_EQ(0, decoder.Decode(path.c_str(), &grey));
  std::unique_ptr<Bitmap> own(grey);
  EXPECT_EQ(ClrFmt_Gray, grey->GetFormat());
  EXPECT_EQ(1, grey->GetBytesPerPixel());
  EXPECT_EQ(64 * 48, grey->GetSize());
  const std::vector<uint8_t> luma = codectest::DecodeDirect(jpeg, TJPF_GRAY);
  EXPECT_EQ(0, std::memcmp(luma.data(), grey->GetDataAddr(), luma.size()));

  Bitmap* reduced = nullptr;
  // The grey setting is still active at this point, yet the reduced decode has to deliver RGBA.
  ASSERT_EQ(0, decoder.DecodeFromFile_Mem(path.c_str(), IImageDecoder::Scale_1_2, &reduced));
  std::unique_ptr<Bitmap> own2(reduced);
  EXPECT_EQ(ClrFmt_RGBA, reduced->GetFormat());

  EXPECT_EQ(1, decoder.SetOutputFormat(ClrFmt_RGBA));
  Bitmap* rgba = nullptr;
  ASSERT_EQ(0, decoder.Decode(path.c_str(), &rgba));
  std::unique_ptr<Bitmap> own3(rgba);
  EXPECT_EQ(ClrFmt_RGBA, rgba->GetFormat());
}

TEST_F(DecoderTest, ReducedDecodingSizesMatchDctScaling) {
  struct Case {
    int w, h;
  };
  struct Scale {
    IImageDecoder::eScale scale;
    int div;
  };
  // The last entry is a value outside the named scales and is expected to decode at full size,
  // hence its divisor of 1.
  const Scale scales[] = {{IImageDecoder::Scale_1_1, 1},
                          {IImageDecoder::Scale_1_2, 2},
                          {IImageDecoder::Scale_1_4, 4},
                          {IImageDecoder::Scale_1_8, 8},
                          {static_cast<IImageDecoder::eScale>(9), 1}};
  // The second size adds one to each side, so that the divisions leave remainders and rounding is
  // tested.
  for (const Case c : {Case{kBigW, kBigH}, Case{kBigW + 1, kBigH + 1}}) {
    const std::string jpeg = ColourJpeg(c.w, c.h);
    const std::string path = dir.Write("s.jpg", jpeg);
    for (const Scale s : scales) {
      SCOPED_TRACE(std::to_string(c.w) + "/" + std::to_string(s.div));
      // Rounds the scaled size up, working in eighths. For a width of 4001 at 1/8, 4001 * 8 / 8 +
      // 7 is 4008, and dividing by 8 gives 501, where plain division would give 500.
      const int ew = (c.w * 8 / s.div + 7) / 8;
      const int eh = (c.h * 8 / s.div + 7) / 8;
      // Made anew for each decode, so the single expected line cannot come from an earlier pass.
      tavotest::LogCapture cap;
      Bitmap* b = nullptr;
      ASSERT_EQ(0, decoder.DecodeFromFile_Mem(path.c_str(), s.scale, &b));
      std::unique_ptr<Bitmap> own(b);
      EXPECT_EQ(ew, b->GetWidth());
      EXPECT_EQ(eh, b->GetHeight());
      EXPECT_EQ(ClrFmt_RGBA, b->GetFormat());
      const std::vector<std::string> lines = cap.Texts("ImageDecoderJPEG");
      ASSERT_EQ(1u, lines.size());
      EXPECT_EQ("nDestWidth = " + std::to_string(ew) + ", nDestHeight = " + std::to_string(eh), lines[0]);
      EXPECT_EQ(ANDROID_LOG_INFO, cap.Lines()[0].prio);
      if (s.div == 8) {  // pixels as TurboJPEG's own scaled decoding gives them
        const std::vector<uint8_t> direct = codectest::DecodeDirect(jpeg, TJPF_RGBA, ew, eh);
        ASSERT_EQ(direct.size(), static_cast<size_t>(b->GetSize()));
        EXPECT_EQ(0, std::memcmp(direct.data(), b->GetDataAddr(), direct.size()));
      }
    }
  }
}

TEST_F(DecoderTest, CallerBitmapMustBeRGBAAndLargeEnough) {
  const std::string path = dir.Write("c.jpg", ColourJpeg(64, 48));
  // Half of 64x48 is 32x24, so this bitmap has just the 3072 bytes needed. Passing a non-null
  // pointer asks the decoder to fill it instead of making a new one.
  Bitmap exact(32, 24, ClrFmt_RGBA);
  Bitmap* target = &exact;
  ASSERT_EQ(0, decoder.DecodeFromFile_Mem(path.c_str(), IImageDecoder::Scale_1_2, &target));
  EXPECT_EQ(&exact, target);

  Bitmap larger(40, 40, ClrFmt_RGBA);  // keeps its own size; only the front is written
  std::memset(larger.GetDataAddr(), 0x5A, static_cast<size_t>(larger.GetSize()));
  target = &larger;
  ASSERT_EQ(0, decoder.DecodeFromFile_Mem(path.c_str(), IImageDecoder::Scale_1_2, &target));
  EXPECT_EQ(40, larger.GetWidth());
  EXPECT_EQ(0, std::memcmp(exact.GetDataAddr(), larger.GetDataAddr(), 32 * 24 * 4));
  // Byte 3072 is the first one after the picture and keeps its fill. Together with the comparison
  // above, this shows that rows are packed at 32 pixels and not at the bitmap's own width of 40.
  EXPECT_EQ(0x5A, larger.GetDataAddr()[32 * 24 * 4]);

  // One column short: 31 * 24 * 4 is 2976 bytes, and 3072 are needed.
  Bitmap small(31, 24, ClrFmt_RGBA);
  // Holds 64 * 48 = 3072 bytes, exactly enough for the reduced picture, so only its format can be
  // the reason for the refusal.
  Bitmap grey(64, 48, ClrFmt_Gray);
  Bitmap empty(0, 0, ClrFmt_RGBA);
  for (Bitmap* wrong : {&small, &grey, &empty}) {
    // The 0x0 bitmap may have no storage to fill. For the others the pattern reveals whether a
    // refused call wrote any pixel.
    if (wrong->GetDataAddr()) std::memset(wrong->GetDataAddr(), 0x5A, static_cast<size_t>(wrong->GetSize()));
    target = wrong;
    EXPECT_EQ(7, decoder.DecodeFromFile_Mem(path.c_str(), IImageDecoder::Scale_1_2, &target));
    EXPECT_EQ(wrong, target);
    for (int i = 0; i < wrong->GetSize(); ++i) ASSERT_EQ(0x5A, wrong->GetDataAddr()[i]);
  }
}

// Every bad input ends in a status; Decode hands out nothing then, while
// DecodeFromFile_Mem leaves the bitmap it made for the header's size.
TEST_F(DecoderTest, BadFilesGiveStatuses) {
  const std::string jpeg = ColourJpeg(64, 48);
  std::string corrupt = jpeg;
  // Overwrites 64 bytes from the middle on and leaves the header intact. The JPEG must be at least
  // 128 bytes long for the range to fit.
  for (size_t i = jpeg.size() / 2; i < jpeg.size() / 2 + 64; ++i) corrupt[i] = static_cast<char>(0xFF);
  mkdir(dir.File("folder").c_str(), 0700);
  mkfifo(dir.File("pipe").c_str(), 0600);  // no writer: opening it would block
  struct Case {
    std::string name;
    std::string path;
    // Expected statuses of DecodeHead, Decode and DecodeFromFile_Mem, in that order.
    int head, decode, mem;
    int mem_w, mem_h;  // size of the bitmap left by DecodeFromFile_Mem, -1 for none
  };
  // The rows form three groups. Paths that are no regular file fail before a bitmap is made. Files
  // without a usable header leave a 0x0 bitmap. Damaged pictures still have a good header, so
  // DecodeHead succeeds and the half-scale call leaves a 32x24 bitmap, although decoding the
  // pixels ends in 5.
  const Case cases[] = {
      {"missing", dir.File("missing.jpg"), 1, 3, 3, -1, -1},
      {"directory", dir.File("folder"), 1, 3, 3, -1, -1},
      {"pipe", dir.File("pipe"), 1, 3, 3, -1, -1},
      {"device", "/dev/null", 1, 3, 3, -1, -1},
      {"text", dir.Write("t.jpg", "this is not a picture\n"), 4, 4, 5, 0, 0},
      {"empty", dir.Write("e.jpg", ""), 4, 4, 5, 0, 0},
      {"only SOI", dir.Write("soi.jpg", jpeg.substr(0, 2)), 4, 4, 5, 0, 0},
      {"truncated", dir.Write("cut.jpg", jpeg.substr(0, jpeg.size() / 2)), 0, 5, 5, 32, 24},
      {"corrupted", dir.Write("bad.jpg", corrupt), 0, 5, 5, 32, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IImageDecoder::ImageHead head{0, 0};
    EXPECT_EQ(c.head, decoder.DecodeHead(c.path.c_str(), head));
    Bitmap* out = kUntouched;
    EXPECT_EQ(c.decode, decoder.Decode(c.path.c_str(), &out));
    EXPECT_EQ(kUntouched, out);
    Bitmap* made = nullptr;
    EXPECT_EQ(c.mem, decoder.DecodeFromFile_Mem(c.path.c_str(), IImageDecoder::Scale_1_2, &made));
    // DecodeFromFile_Mem can hand out a bitmap along with a failure status, so ownership is taken
    // whatever it returned.
    std::unique_ptr<Bitmap> own(made);
    if (c.mem_w < 0) {
      EXPECT_EQ(nullptr, made);
    } else {
      ASSERT_NE(nullptr, made);
      EXPECT_EQ(ClrFmt_RGBA, made->GetFormat());
      EXPECT_EQ(c.mem_w, made->GetWidth());
      EXPECT_EQ(c.mem_h, made->GetHeight());
    }
  }
}

TEST_F(DecoderTest, NullArguments) {
  const std::string path = dir.Write("c.jpg", ColourJpeg(16, 16));
  IImageDecoder::ImageHead head{0, 0};
  EXPECT_EQ(1, decoder.DecodeHead(nullptr, head));
  EXPECT_EQ(1, decoder.Decode(nullptr, nullptr));
  EXPECT_EQ(1, decoder.Decode(path.c_str(), nullptr));
  Bitmap* b = nullptr;
  // Null arguments give 7 from this call but 1 from DecodeHead and Decode.
  EXPECT_EQ(7, decoder.DecodeFromFile_Mem(nullptr, IImageDecoder::Scale_1_1, &b));
  EXPECT_EQ(7, decoder.DecodeFromFile_Mem(path.c_str(), IImageDecoder::Scale_1_1, nullptr));
  EXPECT_EQ(nullptr, b);
}

// A header claiming a picture whose bytes exceed a bitmap's signed 32-bit size
// is refused before any pixel is written.
TEST_F(DecoderTest, HugeClaimedSizeIsRefused) {
  // Only the header claims 60000x60000; the data is that of a 16x16 picture. In RGBA the claim
  // comes to 14.4e9 bytes, far beyond the signed 32-bit limit of 2147483647.
  const std::string path = dir.Write("huge.jpg", codectest::WithClaimedSize(ColourJpeg(16, 16), 60000, 60000));
  IImageDecoder::ImageHead head{0, 0};
  ASSERT_EQ(0, decoder.DecodeHead(path.c_str(), head));
  EXPECT_EQ(60000, head.nWidth);

  Bitmap* out = kUntouched;
  EXPECT_EQ(2, decoder.Decode(path.c_str(), &out));
  EXPECT_EQ(kUntouched, out);
  decoder.SetOutputFormat(ClrFmt_Gray);  // 3.6e9 bytes even at one byte a pixel
  EXPECT_EQ(2, decoder.Decode(path.c_str(), &out));
  EXPECT_EQ(kUntouched, out);

  Bitmap* made = nullptr;
  // Half scale does not help: 30000 * 30000 * 4 is still 3.6e9 bytes. The bitmap is handed out
  // with its dimensions but without storage, so callers must check the status before they touch
  // pixels.
  EXPECT_EQ(2, decoder.DecodeFromFile_Mem(path.c_str(), IImageDecoder::Scale_1_2, &made));
  std::unique_ptr<Bitmap> own(made);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(30000, made->GetWidth());
  EXPECT_EQ(nullptr, made->GetDataAddr());

  Bitmap caller(64, 64, ClrFmt_RGBA);
  Bitmap* target = &caller;
  // With a caller's bitmap the answer is 7, as for any target that is too small, and not the 2
  // given when the decoder makes the bitmap.
  EXPECT_EQ(7, decoder.DecodeFromFile_Mem(path.c_str(), IImageDecoder::Scale_1_2, &target));
}

}  // namespace
