// Heap exhaustion part-way through the codec and YUV calls: each allocation
// the call makes is refused in turn (std::bad_alloc, as the library lets it
// through), and nothing the call had allocated may stay behind. This binary
// replaces the global operator new and delete to count and refuse.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "FileReader.h"
#include "ImageDecoderJPEG.h"
#include "ImageEncoderJPEG.h"
#include "YUVutils.h"
#include "codec_test_util.h"
#include "refusing_new.h"
#include "temp_dir.h"

using namespace refusing_new;

namespace TavoCamImgSDK {
namespace {

// Runs `call` with its 1st, 2nd, ... allocation refused until it runs through
// without reaching the refused one. After each refusal the blocks it made
// are all gone again. `call` cleans up what it is handed on success.
void EveryAllocationRefusedInTurn(const std::function<void()>& call, const char* what) {
  int refusals = 0;
  for (long k = 1; k < 10000; ++k) {
    const long live = g_live.load();
    g_calls.store(0);
    g_failed.store(false);
    g_fail_at.store(k);
    bool threw = false;
    try {
      call();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    g_fail_at.store(0);
    if (!g_failed.load()) {
      EXPECT_FALSE(threw) << what;
      break;
    }
    ++refusals;
    // A refusal that the call absorbed is fine as well; a lost block is not.
    EXPECT_EQ(g_live.load(), live) << what << ": blocks left after refusing allocation " << k;
  }
  EXPECT_GT(refusals, 0) << what << " allocates nothing";
}

class AllocFailureTest : public ::testing::Test {
 protected:
  tavotest::TempDir dir;
};

TEST_F(AllocFailureTest, YuvAndCodecCallsLeaveNothingBehind) {
  const std::string jpeg = dir.Write("p.jpg", codectest::ColourJpeg(200, 150));
  const std::string out_jpeg = dir.File("out.jpg");
  std::vector<uint8_t> nv21(200 * 150 * 3 / 2, 90);
  Bitmap rgba(61, 47, ClrFmt_RGBA);
  std::fill(rgba.GetDataAddr(), rgba.GetDataAddr() + rgba.GetSize(), 77);

  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"DecodeJpegFileToYVU420sp",
       [&] {
         Buffer* out = nullptr;
         int w = 0, h = 0;
         YUVutils::DecodeJpegFileToYVU420sp(jpeg.c_str(), &out, &w, &h);
         delete out;
       }},
      {"ConvertBitmap_to_YVU420SP",
       [&] {
         Buffer* out = nullptr;
         YUVutils::ConvertBitmap_to_YVU420SP(&rgba, &out);
         delete out;
       }},
      {"EncodeYVU420spToJpegFile",
       [&] { YUVutils::EncodeYVU420spToJpegFile(nv21.data(), 200, 150, out_jpeg.c_str()); }},
      {"ImageDecoderJPEG::Decode",
       [&] {
         ImageDecoderJPEG decoder;
         Bitmap* out = nullptr;
         decoder.Decode(jpeg.c_str(), &out);
         delete out;
       }},
      {"ImageDecoderJPEG::DecodeFromFile_Mem",
       [&] {
         ImageDecoderJPEG decoder;
         Bitmap* out = nullptr;
         decoder.DecodeFromFile_Mem(jpeg.c_str(), IImageDecoder::Scale_1_2, &out);
         delete out;
       }},
      {"FileReader::ReadToBuffer",
       [&] {
         Buffer* out = nullptr;
         FileReader::ReadToBuffer(jpeg.c_str(), &out);
         delete out;
       }},
      {"Bitmap::Clone and Clip",
       [&] {
         std::unique_ptr<Bitmap> copy(rgba.Clone());
         Bitmap* clip = nullptr;
         rgba.Clip(TavoCamImgRect{1, 2, 30, 40}, &clip);
         delete clip;
       }},
  };
  for (const Case& c : cases) EveryAllocationRefusedInTurn(c.call, c.name);
}

}  // namespace
}  // namespace TavoCamImgSDK
