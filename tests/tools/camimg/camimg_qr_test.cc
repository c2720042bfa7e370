// qr as zbarimg users expect it: what the worker read, with its true
// symbology, exit 0 when found and 4 when not, and an answer once the
// worker's pass is over.
#include <zbar.h>

#include <algorithm>
#include <filesystem>

#include "camimg_run.h"

namespace camimgtest {
namespace {

using namespace TavoCamImgSDK;

const char kText[] = "https://example.com/tavo/camimg";

TEST_F(CamimgTest, QrPrintsWhatWasRead) {
  const std::string out = dir_.File("qr.jpg");
  Result r = Camimg("qr --timeout 60000 " + Quote(Sample("qr_frame.jpg")) + " -o " + Quote(out));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind(std::string("QR-Code:") + kText + "\n", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
  // The frame written is the one handed back, with the code drawn again.
  auto frame = Decode(out, ClrFmt_Gray);
  zbar::ImageScanner scanner;
  scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
  zbar::Image image(frame->GetWidth(), frame->GetHeight(), "Y800", frame->GetDataAddr(), frame->GetSize());
  ASSERT_GT(scanner.scan(image), 0);
  EXPECT_EQ(image.symbol_begin()->get_data(), kText);

  json j = Json("qr --timeout 60000 " + Quote(Sample("qr_frame.jpg")));
  EXPECT_EQ(j["results"]["found"], true);
  EXPECT_EQ(j["results"]["symbol"], "QR-Code");
  EXPECT_EQ(j["results"]["text"], kText);
  EXPECT_EQ(j["results"]["hex"].get<std::string>().size(), 2 * std::string(kText).size());
  // Where the worker found it, in the picture's pixels: the sample's code
  // stands in the left third, and its corners run clockwise from top-left.
  const json& c = j["results"]["corners"];
  ASSERT_EQ(c.size(), 4u);
  EXPECT_LT(c[0][0], c[1][0]);
  EXPECT_LT(c[1][1], c[2][1]);
  EXPECT_GT(c[2][0], c[3][0]);
  EXPECT_LT(c[1][0].get<int>(), 1280 / 3);
}

// The symbology is the one read, not the QR code drawn back: a barcode in the
// frame is told as one.
TEST_F(CamimgTest, QrTellsABarcodeAsABarcode) {
  const std::string path = dir_.File("ean.jpg");
  Bitmap frame(1280, 720, ClrFmt_Gray);
  std::fill(frame.GetDataAddr(), frame.GetDataAddr() + frame.GetSize(), 150);
  for (int y = 200; y < 500; ++y) std::fill_n(frame.GetDataAddr() + y * 1280 + 20, (95 + 20) * 4, 255);
  // EAN-13 4006381333931: guard, six left digits (parity LGLLGG for the 4), centre, six right, guard.
  const std::string bits = std::string("101") + "0001101" + "0100111" + "0101111" + "0111101" + "0001001" + "0110011" +
                           "01010" + "1000010" + "1000010" + "1000010" + "1110100" + "1000010" + "1100110" + "101";
  for (int y = 200; y < 500; ++y)
    for (size_t m = 0; m < bits.size(); ++m)
      if (bits[m] == '1') std::fill_n(frame.GetDataAddr() + y * 1280 + 60 + m * 4, 4, 0);
  ImageEncoderJPEG encoder;
  ASSERT_EQ(encoder.Encode(&frame, path.c_str(), 95), 0);
  Result r = Camimg("qr " + Quote(path));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "EAN-13:4006381333931\n");
}

// With a wait far longer than a pass, the answer "none" comes from the
// worker's finished pass, not from the wait running out.
TEST_F(CamimgTest, QrWithoutACodeExitsFourAfterThePass) {
  Result r = Camimg("qr --timeout 60000 " + Quote(Sample("still_a.jpg")));
  EXPECT_EQ(r.code, 4) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("no code found"), std::string::npos) << r.err;
  // Where qr looks, and what reads the rest.
  EXPECT_NE(r.err.find("left two-thirds"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("camimg scan"), std::string::npos) << r.err;
  json j = Json("qr --timeout 60000 " + Quote(Sample("still_a.jpg")), 4);
  EXPECT_EQ(j["status"], 4);
  EXPECT_EQ(j["results"]["found"], false);
  EXPECT_EQ(j["results"]["pass_ended"], true);
  EXPECT_TRUE(j["results"]["text"].is_null());
  EXPECT_TRUE(j["error"].is_null());
  EXPECT_EQ(j["outputs"].size(), 0u);
  Result quiet = Camimg("-q qr --timeout 60000 " + Quote(Sample("still_a.jpg")));
  EXPECT_EQ(quiet.code, 4);
  EXPECT_EQ(quiet.out + quiet.err, "");
  // Nothing was handed back, so nothing is written.
  const std::string out = dir_.File("none.jpg");
  EXPECT_EQ(Camimg("qr " + Quote(Sample("still_a.jpg")) + " -o " + Quote(out)).code, 4);
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A frame the worker cannot work on (1 x 1200 cannot be brought to 1080 on
// its longer side) ends its pass at once, with that reason.
TEST_F(CamimgTest, QrOnAFrameTheWorkerCannotScaleFailsAtOnce) {
  Bitmap thin(1, 1200, ClrFmt_Gray);
  std::fill(thin.GetDataAddr(), thin.GetDataAddr() + thin.GetSize(), 200);
  const std::string path = dir_.File("thin.jpg");
  ImageEncoderJPEG encoder;
  ASSERT_EQ(encoder.Encode(&thin, path.c_str(), 90), 0);
  Result r = Camimg("qr --timeout 60000 " + Quote(path));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot bring a 1x1200 frame to 1080 pixels"), std::string::npos) << r.err;
  json j = Json("qr --timeout 60000 " + Quote(path), 1);
  EXPECT_EQ(j["results"]["pass_ended"], true);
  EXPECT_EQ(j["results"]["found"], false);
}

}  // namespace
}  // namespace camimgtest
