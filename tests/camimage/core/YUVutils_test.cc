/*
 * Checks the conversions between RGBA bitmaps, semi-planar 4:2:0 frames and JPEG files, along with
 * the status codes and the rule that failures leave the outputs alone. Results are compared with
 * plain reference versions of the same integer formulas, which work in units of 1/1024 and must
 * match bit for bit. A frame is a full luma plane followed by rows of interleaved chroma pairs, V
 * first for the YVU calls and U first for the YUV ones. Frames made from bitmaps are padded to
 * multiples of 4 on both sides, so their size can exceed the picture's.
 */
#include "YUVutils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ImageDecoderJPEG.h"
#include "codec_test_util.h"
#include "log_capture.h"
#include "temp_dir.h"

using namespace TavoCamImgSDK;

namespace {

// Rounds up to a multiple of 4: 641 gives 644, while 640 stays 640.
int Pad4(int v) { return (v + 3) & ~3; }

// The conversion written out plainly: zero-filled padded copy, then every
// pixel and every block with the capped formulas.
std::vector<uint8_t> ReferenceNV21(const uint8_t* rgba, int w, int h) {
  const int pw = Pad4(w), ph = Pad4(h);
  // The zero fill decides what the padding becomes: black, with luma 0 and both chroma values 128.
  // Only the first w pixels of the first h rows are overwritten by the copy.
  std::vector<uint8_t> pad(static_cast<size_t>(pw) * ph * 4, 0);
  for (int r = 0; r < h; ++r)
    std::memcpy(&pad[static_cast<size_t>(r) * pw * 4], rgba + static_cast<size_t>(r) * w * 4, w * 4);
  std::vector<uint8_t> out(static_cast<size_t>(pw) * ph * 3 / 2);
  auto px = [&](int x, int y) { return &pad[(static_cast<size_t>(y) * pw + x) * 4]; };
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      const uint8_t* p = px(x, y);
      // The weights add up to 1024, so white gives 255 * 1024 >> 10 = 255 and no cap is needed.
      out[static_cast<size_t>(y) * pw + x] = static_cast<uint8_t>((306 * p[0] + 601 * p[1] + 117 * p[2]) >> 10);
    }
  for (int j = 0; j < ph / 2; ++j)
    for (int i = 0; i < pw / 2; ++i) {
      // U is taken from the upper left pixel of the 2x2 block and V from the lower right one;
      // nothing is averaged. The other two pixels affect luma only.
      const uint8_t* t = px(2 * i, 2 * j);
      const uint8_t* b = px(2 * i + 1, 2 * j + 1);
      // 131072 is 128 * 1024, the neutral level. The positive and negative weights each add up to
      // 512, so the sum lies between 512 and 261632 and cannot go negative. Red gives U = (131072
      // - 173 * 255) >> 10 = 84.
      const int u = 512 * t[2] - 339 * t[1] - 173 * t[0] + 131072;
      const int v = 512 * b[0] - 429 * b[1] - 83 * b[2] + 131072;
      // Chroma rows start after pw * ph luma bytes and are pw bytes long as well, since each of
      // the pw / 2 blocks takes two bytes.
      uint8_t* c = &out[static_cast<size_t>(pw) * ph + static_cast<size_t>(j) * pw + 2 * i];
      c[0] = static_cast<uint8_t>(v > 261120 ? 255 : v >> 10);
      c[1] = static_cast<uint8_t>(u > 261120 ? 255 : u >> 10);
    }
  return out;
}

// Takes ownership of the frame. A refused conversion does not write the target, so the result is
// then null and callers assert on it before use.
std::unique_ptr<Buffer> Convert(const Bitmap& b) {
  Buffer* out = nullptr;
  YUVutils::ConvertBitmap_to_YVU420SP(&b, &out);
  return std::unique_ptr<Buffer>(out);
}

std::vector<uint8_t> Bytes(Buffer* b) { return std::vector<uint8_t>(b->GetBufAddr(), b->GetBufAddr() + b->GetSize()); }

TEST(YuvConvert, ColoursToYuv) {
  struct Case {
    uint8_t r, g, b;
    int y, u, v;
  };
  const Case cases[] = {
      {255, 255, 255, 255, 128, 128}, {0, 0, 0, 0, 128, 128},   {128, 128, 128, 128, 128, 128},
      {255, 0, 0, 76, 84, 255},       {0, 255, 0, 149, 43, 21}, {0, 0, 255, 29, 255, 107},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
    std::vector<uint8_t> px(4 * 4 * 4);
    // The alpha value 7 must leave no trace in the result.
    for (size_t i = 0; i < px.size(); i += 4) px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = 7;
    Bitmap b(4, 4, ClrFmt_RGBA, px.data());
    std::unique_ptr<Buffer> out = Convert(b);
    ASSERT_NE(nullptr, out);
    // 4 * 4 * 3 / 2 = 24 bytes: 16 luma values, then four V, U pairs.
    ASSERT_EQ(24, out->GetSize());
    const uint8_t* f = out->GetBufAddr();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c.y, f[i]);
    for (int i = 16; i < 24; i += 2) {
      EXPECT_EQ(c.v, f[i]);
      EXPECT_EQ(c.u, f[i + 1]);
    }
  }
}

// Single coloured pixels on black show which position feeds each chroma value. An average over the
// block would pull the results towards 128, away from the 84 and 21 expected here.
TEST(YuvConvert, BlockTakesUFromUpperLeftAndVFromLowerRight) {
  std::vector<uint8_t> px(4 * 4 * 4, 0);
  px[0] = 255;  // red at (0, 0); the rest black
  px[(1 * 4 + 3) * 4 + 1] = 255;  // green at (3, 1): V of block 1
  px[(0 * 4 + 3) * 4 + 2] = 255;  // blue at (3, 0): used by no chroma
  Bitmap b(4, 4, ClrFmt_RGBA, px.data());
  std::unique_ptr<Buffer> out = Convert(b);
  const uint8_t* vu = out->GetBufAddr() + 16;
  EXPECT_EQ(128, vu[0]);  // V of block 0 from black (1, 1)
  EXPECT_EQ(84, vu[1]);  // U of block 0 from red
  EXPECT_EQ(21, vu[2]);  // V of block 1 from green
  EXPECT_EQ(128, vu[3]);  // U of block 1 from black (2, 0)
}

TEST(YuvConvert, PaddedSizesAndContentMatchPlainConversion) {
  struct Case {
    int w, h, bytes;
  };
  // The byte counts come from the padded sides: 642 x 481 becomes 644 x 484, and 644 * 484 * 3 / 2
  // = 467544. Even 1 x 1 fills a whole 4 x 4 frame of 24 bytes.
  const Case cases[] = {{640, 480, 460800}, {642, 481, 467544}, {641, 479, 463680}, {1, 1, 24},
                        {3, 5, 48},         {2, 2, 24},         {4, 4, 24},         {7, 2, 48},
                        {5, 7, 96},         {6, 3, 48},         {33, 17, 1080}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const std::vector<uint8_t> px = codectest::PictureRGBA(c.w, c.h, static_cast<uint32_t>(c.w * 31 + c.h));
    Bitmap b(c.w, c.h, ClrFmt_RGBA, const_cast<uint8_t*>(px.data()));
    std::unique_ptr<Buffer> out = Convert(b);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(c.bytes, out->GetSize());
    EXPECT_EQ(ReferenceNV21(px.data(), c.w, c.h), Bytes(out.get()));
  }
}

TEST(YuvConvert, PaddingIsBlack) {
  std::vector<uint8_t> px(642 * 481 * 4, 255);
  Bitmap b(642, 481, ClrFmt_RGBA, px.data());
  std::unique_ptr<Buffer> out = Convert(b);
  ASSERT_EQ(467544, out->GetSize());
  const uint8_t* y = out->GetBufAddr();
  for (int r = 0; r < 484; ++r)
    for (int x = 0; x < 644; ++x) ASSERT_EQ((r < 481 && x < 642) ? 255 : 0, y[r * 644 + x]) << x << "," << r;
  const uint8_t* vu = y + 644 * 484;
  // Block column 321 covers x 642 and 643, padding only. Block row 240 covers rows 480 and 481: U
  // comes from the last white row and V from the first padding row, and both still give 128.
  for (int j = 0; j < 242; ++j)
    for (int i = 0; i < 322; ++i) {
      if (i < 321 && j < 240) continue;  // white blocks: also 128
      ASSERT_EQ(128, vu[j * 644 + 2 * i]);
      ASSERT_EQ(128, vu[j * 644 + 2 * i + 1]);
    }
}

// Every 24-bit colour at both chroma positions of a block, against the
// capped formulas: the vectorised rows must be bit-exact.
TEST(YuvConvert, AllColoursBitExact) {
#if TAVO_SMALL_TESTS
  // 1024 * 1024 pixels in steps of 16 still span the 24-bit range, but visit only one colour in
  // sixteen per shift.
  const int side = 1024;
  const uint32_t step = 16;
#else
  const int side = 4096;
  const uint32_t step = 1;
#endif
  std::vector<uint8_t> px(static_cast<size_t>(side) * side * 4);
  // At full size a pixel's position follows from its colour minus the shift. Shifting by 1 changes
  // the column parity and by 4096 the row parity, so over the four runs each colour visits all
  // four places of a 2x2 block, including the two that feed chroma.
  for (uint32_t shift : {0u, 1u, 4096u, 4097u}) {
    for (size_t i = 0; i < static_cast<size_t>(side) * side; ++i) {
      const uint32_t c = static_cast<uint32_t>(i * step + shift) & 0xFFFFFF;
      // Alpha varies with the colour too, so a conversion that let it leak into a result would not
      // match the reference.
      px[i * 4] = static_cast<uint8_t>(c), px[i * 4 + 1] = static_cast<uint8_t>(c >> 8);
      px[i * 4 + 2] = static_cast<uint8_t>(c >> 16), px[i * 4 + 3] = static_cast<uint8_t>(c >> 3);
    }
    Bitmap b(side, side, ClrFmt_RGBA, px.data());
    std::unique_ptr<Buffer> out = Convert(b);
    ASSERT_NE(nullptr, out);
    ASSERT_TRUE(ReferenceNV21(px.data(), side, side) == Bytes(out.get())) << "shift " << shift;
  }
}

TEST(YuvConvert, RefusedInputsLeaveTargetAlone) {
  // A marker address that is compared but never dereferenced. Unlike a null start value, it also
  // reveals a call that stores null on refusal.
  Buffer* const kUntouched = reinterpret_cast<Buffer*>(0x40);
  std::vector<uint8_t> raw(8 * 8 * 4, 9);
  Bitmap grey(8, 8, ClrFmt_Gray, raw.data());
  Bitmap empty(0, 8, ClrFmt_RGBA);
  Bitmap lost(8, 8, ClrFmt_RGBA);
  lost.Scale(0, 0);  // a failed scale leaves no storage
  for (const Bitmap* b : {static_cast<const Bitmap*>(nullptr), static_cast<const Bitmap*>(&grey),
                          static_cast<const Bitmap*>(&empty), static_cast<const Bitmap*>(&lost)}) {
    Buffer* out = kUntouched;
    YUVutils::ConvertBitmap_to_YVU420SP(b, &out);
    EXPECT_EQ(kUntouched, out);
  }
  Bitmap ok(8, 8, ClrFmt_RGBA, raw.data());
  YUVutils::ConvertBitmap_to_YVU420SP(&ok, nullptr);  // must not crash
}

// Y, U, V triples to RGBA, read back from a quality-100 4:4:4 file (a flat
// colour survives within 1).
TEST(YuvEncode, ColoursFromYuv) {
  struct Case {
    uint8_t y, u, v;
    int r, g, b;
  };
  // The expected values follow the clipped integer formulas. For (200, 60, 90), R = (1024 * 200 -
  // 1436 * 38) >> 10 = 146 and B = (1024 * 200 - 1815 * 68) >> 10 = 79. In the third row G and B
  // fall below zero and are clipped to 0.
  const Case cases[] = {{128, 128, 128, 128, 128, 128}, {255, 128, 128, 255, 255, 255}, {0, 128, 255, 178, 0, 0},
                        {0, 255, 128, 0, 0, 225},       {200, 60, 90, 146, 250, 79},    {20, 200, 30, 0, 65, 147}};
  tavotest::TempDir dir;
  for (const Case& c : cases) {
    for (bool nv21 : {false, true}) {
      SCOPED_TRACE(std::to_string(c.y) + "," + std::to_string(c.u) + "," + std::to_string(c.v) +
                   (nv21 ? " nv21" : " nv12"));
      // Everything is first filled with the luma value; the loop then overwrites the 128 chroma
      // bytes that follow the 256 luma bytes.
      std::vector<uint8_t> frame(16 * 16 * 3 / 2, c.y);
      for (size_t i = 256; i < frame.size(); i += 2) {
        // The same colour is stored in either byte order, so both encoders must produce the same
        // RGB values.
        frame[i] = nv21 ? c.v : c.u;
        frame[i + 1] = nv21 ? c.u : c.v;
      }
      const std::string path = dir.File("f.jpg");
      const int status = nv21 ? YUVutils::EncodeYVU420spToJpegFile(frame.data(), 16, 16, path.c_str())
                              : YUVutils::EncodeYUV420spToJpegFile(frame.data(), 16, 16, path.c_str());
      ASSERT_EQ(0, status);
      const std::string jpeg = tavotest::ReadAll(path);
      const codectest::JpegInfo info = codectest::Inspect(jpeg);
      EXPECT_EQ(TJSAMP_444, info.subsamp);
      const std::vector<uint8_t> back = codectest::DecodeDirect(jpeg, TJPF_RGBA);
      ASSERT_EQ(16u * 16 * 4, back.size());
      for (size_t i = 0; i < back.size(); i += 4) {
        ASSERT_NEAR(c.r, back[i], 1);
        ASSERT_NEAR(c.g, back[i + 1], 1);
        ASSERT_NEAR(c.b, back[i + 2], 1);
      }
    }
  }
}

// Turns a value in 1/1024 units into a byte; 261120 is 255 * 1024. The negative check must come
// before the shift: -1 >> 10 is -1, which would become 255 once cast to a byte.
int Clip(int t) { return t < 0 ? 0 : (t > 261120 ? 255 : t >> 10); }

// The RGBA picture the encoders must hand to TurboJPEG, written out plainly.
std::vector<uint8_t> ReferenceRGBA(const uint8_t* frame, int w, int h, bool nv21) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      const int y = frame[static_cast<size_t>(r) * w + x];
      // The four pixels of a 2x2 block share one pair. Pixel x = 5, r = 3 reads chroma row 1 at
      // byte offset 4; (x / 2) * 2 keeps the offset on the first byte of a pair.
      const uint8_t* pair = frame + static_cast<size_t>(w) * h + static_cast<size_t>(r / 2) * w + (x / 2) * 2;
      const int u = nv21 ? pair[1] : pair[0];
      const int v = nv21 ? pair[0] : pair[1];
      uint8_t* p = &out[(static_cast<size_t>(r) * w + x) * 4];
      p[0] = static_cast<uint8_t>(Clip(1024 * y + 1436 * (v - 128)));
      p[1] = static_cast<uint8_t>(Clip(1024 * y - 731 * (v - 128) - 352 * (u - 128)));
      p[2] = static_cast<uint8_t>(Clip(1024 * y + 1815 * (u - 128)));
      p[3] = 255;
    }
  return out;
}

// The file must be byte for byte the quality-100 4:4:4 JPEG of the reference
// picture. At full size the frame holds every (Y, U, V) triple: block b has
// chroma pair b mod 65536 and its four lumas cover 4 (b / 65536) .. + 3.
TEST(YuvEncode, AllTriplesBitExact) {
#if TAVO_SMALL_TESTS
  // 256 * 256 blocks hold every chroma pair once, but b >> 16 stays 0, so the only luma values are
  // 0 to 3.
  const int side = 512;
#else
  // 2048 * 2048 blocks are 64 rounds of the 65536 chroma pairs, with luma reaching 63 * 4 + 3 =
  // 255 in the last round.
  const int side = 4096;
#endif
  std::vector<uint8_t> frame(static_cast<size_t>(side) * side * 3 / 2);
  for (int j = 0; j < side / 2; ++j)
    for (int i = 0; i < side / 2; ++i) {
      const uint32_t b = static_cast<uint32_t>(j) * (side / 2) + i;
      // k runs over the block's pixels row by row: k / 2 picks the row and k % 2 the column.
      for (int k = 0; k < 4; ++k)
        frame[static_cast<size_t>(2 * j + k / 2) * side + 2 * i + k % 2] = static_cast<uint8_t>((b >> 16) * 4 + k);
      frame[static_cast<size_t>(side) * side + static_cast<size_t>(j) * side + 2 * i] = static_cast<uint8_t>(b);
      frame[static_cast<size_t>(side) * side + static_cast<size_t>(j) * side + 2 * i + 1] =
          static_cast<uint8_t>(b >> 8);
    }
  tavotest::TempDir dir;
  const std::string path = dir.File("all.jpg");
  // One frame serves both orders: reading each pair swapped still visits every pair, since all of
  // them are present.
  for (bool nv21 : {false, true}) {
    const int status = nv21 ? YUVutils::EncodeYVU420spToJpegFile(frame.data(), side, side, path.c_str())
                            : YUVutils::EncodeYUV420spToJpegFile(frame.data(), side, side, path.c_str());
    ASSERT_EQ(0, status);
    // Equal bytes need the same pixels, subsampling and quality, so this also pins the encoder
    // settings.
    const std::string expected =
        codectest::Compress(ReferenceRGBA(frame.data(), side, side, nv21), side, side, TJPF_RGBA, TJSAMP_444, 100);
    // Comparing inside ASSERT_TRUE keeps a failure from printing two whole JPEG files.
    ASSERT_TRUE(expected == tavotest::ReadAll(path)) << (nv21 ? "nv21" : "nv12");
  }
}

TEST(YuvEncode, ChromaOrderMattersOnlyForUnequalPairs) {
  tavotest::TempDir dir;
  // With U and V both 120 in every pair, swapping them changes nothing, so the two files must be
  // identical.
  std::vector<uint8_t> frame(32 * 16 * 3 / 2, 120);
  const std::string a = dir.File("a.jpg"), b = dir.File("b.jpg");
  ASSERT_EQ(0, YUVutils::EncodeYUV420spToJpegFile(frame.data(), 32, 16, a.c_str()));
  ASSERT_EQ(0, YUVutils::EncodeYVU420spToJpegFile(frame.data(), 32, 16, b.c_str()));
  EXPECT_EQ(tavotest::ReadAll(a), tavotest::ReadAll(b));
  // Index 32 * 16 is the first chroma byte. The first pair becomes (40, 120): one encoder reads U
  // = 40 and V = 120, the other the reverse.
  frame[32 * 16] = 40;  // one pair now differs
  ASSERT_EQ(0, YUVutils::EncodeYUV420spToJpegFile(frame.data(), 32, 16, a.c_str()));
  ASSERT_EQ(0, YUVutils::EncodeYVU420spToJpegFile(frame.data(), 32, 16, b.c_str()));
  EXPECT_NE(tavotest::ReadAll(a), tavotest::ReadAll(b));
}

TEST(YuvEncode, Statuses) {
  tavotest::TempDir dir;
  std::vector<uint8_t> frame(8 * 8 * 3 / 2, 100);
  const std::string path = dir.File("x.jpg");
  struct Case {
    const unsigned char* data;
    int w, h;
    const char* path;
    int status;
  };
  // Status 7 covers unusable arguments: null data or path, a zero or negative side, and an odd
  // width or height, which would leave a chroma block incomplete.
  const Case cases[] = {{nullptr, 8, 8, path.c_str(), 7},      {frame.data(), 8, 8, nullptr, 7},
                        {frame.data(), 0, 8, path.c_str(), 7}, {frame.data(), 8, -2, path.c_str(), 7},
                        {frame.data(), 7, 8, path.c_str(), 7}, {frame.data(), 8, 5, path.c_str(), 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.status, YUVutils::EncodeYUV420spToJpegFile(c.data, c.w, c.h, c.path));
    EXPECT_EQ(c.status, YUVutils::EncodeYVU420spToJpegFile(c.data, c.w, c.h, c.path));
  }
  // A frame too large for a bitmap is refused before anything is read.
  EXPECT_EQ(2, YUVutils::EncodeYVU420spToJpegFile(frame.data(), 40000, 40000, path.c_str()));
  // The refused calls above must not have created the output file either.
  EXPECT_FALSE(std::ifstream(path).good());

  // The folder "none" does not exist, so the arguments are valid and the failure comes from
  // creating the file.
  const std::string missing = dir.File("none/x.jpg");
  tavotest::LogCapture cap;
  EXPECT_EQ(8, YUVutils::EncodeYVU420spToJpegFile(frame.data(), 8, 8, missing.c_str()));
  // The message is compared exactly, spelling included, and must be the only one under this tag.
  EXPECT_EQ(std::vector<std::string>{"cann't create file: " + missing}, cap.Texts("TavoCameraImageSDK"));
}

// Picture -> NV21 -> JPEG -> RGBA comes back close to the picture.
TEST(YuvEncode, PictureRoundTrip) {
  // Both sides are multiples of 4, so the frame has no padding and can be encoded with the
  // picture's own size.
  const int w = 320, h = 240;
  std::vector<uint8_t> px = codectest::PictureRGBA(w, h);
  Bitmap b(w, h, ClrFmt_RGBA, px.data());
  std::unique_ptr<Buffer> nv21 = Convert(b);
  tavotest::TempDir dir;
  const std::string path = dir.File("rt.jpg");
  ASSERT_EQ(0, YUVutils::EncodeYVU420spToJpegFile(nv21->GetBufAddr(), w, h, path.c_str()));
  const std::vector<uint8_t> back = codectest::DecodeDirect(tavotest::ReadAll(path), TJPF_RGBA);
  ASSERT_EQ(px.size(), back.size());
  EXPECT_LT(codectest::MeanAbsDiff(px.data(), back.data(), w * h, 4), 4.0);
  // JPEG stores no alpha, so the decoder fills it in as 255.
  for (size_t i = 3; i < back.size(); i += 4) ASSERT_EQ(255, back[i]);
}

TEST(YuvDecode, JpegFileToPaddedNV21) {
  tavotest::TempDir dir;
  const std::string path = dir.Write("p.jpg", codectest::ColourJpeg(641, 480));
  Buffer* out = nullptr;
  int w = -1, h = -1;
  ASSERT_EQ(0, YUVutils::DecodeJpegFileToYVU420sp(path.c_str(), &out, &w, &h));
  std::unique_ptr<Buffer> own(out);
  // The reported width is the padded 644, not the picture's 641; callers need it to step through
  // the rows. The frame then takes 644 * 480 * 3 / 2 = 463680 bytes.
  EXPECT_EQ(644, w);
  EXPECT_EQ(480, h);
  ASSERT_EQ(463680, out->GetSize());

  ImageDecoderJPEG decoder;
  Bitmap* rgba = nullptr;
  // Decoding the same file separately gives the reference the same pixels, JPEG losses included,
  // so the frames can be compared exactly.
  ASSERT_EQ(0, decoder.Decode(path.c_str(), &rgba));
  std::unique_ptr<Bitmap> own2(rgba);
  EXPECT_EQ(ReferenceNV21(rgba->GetDataAddr(), 641, 480), Bytes(out));

  Buffer* none = nullptr;
  // The size pointers are optional. The frame is still handed over and belongs to the caller.
  EXPECT_EQ(0, YUVutils::DecodeJpegFileToYVU420sp(path.c_str(), &none, nullptr, nullptr));
  delete none;
}

TEST(YuvDecode, FailuresWriteNothing) {
  tavotest::TempDir dir;
  Buffer* const kUntouched = reinterpret_cast<Buffer*>(0x40);
  struct Case {
    std::string path;
    int status;
  };
  // One input per stage: a file that cannot be read gives 3, one without a usable header 4, and
  // one whose header is whole but whose pixel data is cut gives 5.
  const Case cases[] = {{dir.File("missing.jpg"), 3},
                        {dir.Write("t.jpg", "plain text, not a picture"), 4},
                        {dir.Write("cut.jpg", codectest::ColourJpeg(64, 64).substr(0, 1000)), 5}};
  for (const Case& c : cases) {
    Buffer* out = kUntouched;
    int w = -1, h = -1;
    EXPECT_EQ(c.status, YUVutils::DecodeJpegFileToYVU420sp(c.path.c_str(), &out, &w, &h)) << c.path;
    EXPECT_EQ(kUntouched, out);
    EXPECT_EQ(-1, w);
    EXPECT_EQ(-1, h);
  }
  int w = -1, h = -1;
  EXPECT_EQ(1, YUVutils::DecodeJpegFileToYVU420sp(nullptr, nullptr, &w, &h));
  const std::string good = dir.Write("g.jpg", codectest::ColourJpeg(16, 16));
  // A null target is not an error, but the sizes stay unwritten as well, even for a good file.
  EXPECT_EQ(0, YUVutils::DecodeJpegFileToYVU420sp(good.c_str(), nullptr, &w, &h));
  EXPECT_EQ(-1, w);
  EXPECT_EQ(-1, h);
}

TEST(YuvName, SizeFromFileName) {
  struct Case {
    const char* name;
    bool ok;
    int w, h;
  };
  // The size is split at the last lowercase x, which is why "12x34x56" gives height 56. A
  // backslash ends a folder part but a slash does not, so the /sdcard path is refused. The prefix
  // is case-sensitive, something must follow the size after an underscore, and zero, negative or
  // overflowing sides are refused.
  const Case cases[] = {
      {"tavo_1920x1080_0001.yuv", true, 1920, 1080},
      {"tavo_640x480_nv21.yuv", true, 640, 480},
      {"tavo_1x1_23", true, 1, 1},
      {"tavo_1x1_2", false, 0, 0},
      {"C:\\frames\\tavo_640x480_1.yuv", true, 640, 480},
      {"/sdcard/tavo_640x480_1.yuv", false, 0, 0},
      {"Tavo_640x480_1.yuv", false, 0, 0},
      {"tavo_640X480_1.yuv", false, 0, 0},
      {"tavo_640x480.yuv", false, 0, 0},
      {"tavo_0x480_1.yuv", false, 0, 0},
      {"tavo_640x0_1.yuv", false, 0, 0},
      {"tavo_-640x480_1.yuv", false, 0, 0},
      {"tavo_99999999999x480_1.yuv", false, 0, 0},  // beyond int
      {"tavo_4294967297x480_1.yuv", false, 0, 0},  // would wrap to 1
      {"tavo_12x34x56_7.yuv", true, 12, 56},  // width is atoi of "12x34"
      {"x:\\dir_a\\tavo_64x48_9", true, 64, 48},
      {"tavo_64x48_extra_9", false, 0, 0},  // the last x is in "extra"
      {"tavo_", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The -1 markers show whether a refused name wrote to any of the four outputs.
    int out[4] = {-1, -1, -1, -1};
    EXPECT_EQ(c.ok, YUVutils::GusseYUV420spSizeByFileName(c.name, &out[0], &out[1], &out[2], &out[3]));
    if (c.ok) {
      EXPECT_EQ(c.w, out[0]);
      EXPECT_EQ(c.h, out[1]);
      // The last two outputs both repeat the width: 1920x1080 gives 1920, 1080, 1920, 1920.
      EXPECT_EQ(c.w, out[2]);
      EXPECT_EQ(c.w, out[3]);
    } else {
      for (int v : out) EXPECT_EQ(-1, v);
    }
  }
  EXPECT_FALSE(YUVutils::GusseYUV420spSizeByFileName(nullptr, nullptr, nullptr, nullptr, nullptr));
  // Outputs may be null: a valid name is still accepted, so the call can serve as a plain check.
  EXPECT_TRUE(YUVutils::GusseYUV420spSizeByFileName("tavo_8x6_a.yuv", nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
