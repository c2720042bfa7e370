// qr as zbarimg users expect it: the text read, exit 0 when found and 4 when
// not, and an answer once the worker's pass is over.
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
}

// With a wait far longer than a pass, the answer "none" comes from the
// worker's finished pass, not from the wait running out.
TEST_F(CamimgTest, QrWithoutACodeExitsFourAfterThePass) {
  Result r = Camimg("qr --timeout 60000 " + Quote(Sample("still_a.jpg")));
  EXPECT_EQ(r.code, 4) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("no code found"), std::string::npos) << r.err;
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
// its longer side) ends no pass: the wait runs out and that is an error.
TEST_F(CamimgTest, QrWithoutAnAnswerWithinTheWaitFails) {
  Bitmap thin(1, 1200, ClrFmt_Gray);
  std::fill(thin.GetDataAddr(), thin.GetDataAddr() + thin.GetSize(), 200);
  const std::string path = dir_.File("thin.jpg");
  ImageEncoderJPEG encoder;
  ASSERT_EQ(encoder.Encode(&thin, path.c_str(), 90), 0);
  Result r = Camimg("qr --timeout 300 " + Quote(path));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("did not finish its pass within 300 ms"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace camimgtest
