// Runs the camimg tool as a process on the bundled samples and checks its exit
// code and the facts it reports.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <zbar.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "TavoCamImgSDK.h"
#include "temp_dir.h"

using namespace TavoCamImgSDK;
using nlohmann::json;

namespace {

struct Result {
  int code;
  std::string out, err;
};

std::string Sample(const std::string& name) { return std::string(SAMPLES_DIR) + "/" + name; }

class CamimgTest : public ::testing::Test {
 protected:
  Result Camimg(const std::string& args) {
    const std::string out = dir_.File("stdout"), err = dir_.File("stderr");
    std::string cmd = std::string("'") + CAMIMG_BIN + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tavotest::ReadAll(out), tavotest::ReadAll(err)};
  }
  json Json(const std::string& args) {
    Result r = Camimg("--json " + args);
    EXPECT_EQ(r.code, 0) << r.err;
    return json::parse(r.out, nullptr, false);
  }
  static std::string Burst() {
    std::string s;
    for (int i = 0; i < 6; ++i) s += " '" + Sample("burst_0" + std::to_string(i) + ".jpg") + "'";
    return s;
  }
  static std::string Night() {
    std::string s;
    for (int i = 0; i < 5; ++i) s += " '" + Sample("night_0" + std::to_string(i) + ".jpg") + "'";
    return s;
  }
  static std::unique_ptr<Bitmap> Decode(const std::string& path, eTavoCamImgClrFmt format) {
    ImageDecoderJPEG decoder;
    decoder.SetOutputFormat(format);
    Bitmap* b = nullptr;
    EXPECT_EQ(decoder.Decode(path.c_str(), &b), 0) << path;
    return std::unique_ptr<Bitmap>(b);
  }
  tavotest::TempDir dir_;
};

TEST_F(CamimgTest, SharpestNamesTheSharpFrame) {
  Result r = Camimg("sharpest" + Burst());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("sharpest: #4 burst_04.jpg"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  json j = Json("sharpest" + Burst());
  ASSERT_EQ(j["pictures"].size(), 6u);
  EXPECT_EQ(j["sharpest"]["index"], 4);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(j["pictures"][i]["cells"].size(), 4u);
}

TEST_F(CamimgTest, BurstFindsTheJumpAndWritesASheet) {
  const std::string sheet = dir_.File("sheet.jpg");
  json j = Json("burst" + Burst() + " --sheet '" + sheet + "'");
  EXPECT_EQ(j["effective_start"]["index"], 3);
  EXPECT_EQ(j["best"]["index"], 4);
  auto b = Decode(sheet, ClrFmt_RGBA);
  ASSERT_TRUE(b);
  EXPECT_GT(b->GetWidth(), 4 * 240);
}

TEST_F(CamimgTest, NightBurstFindsTheBrightnessStep) {
  json j = Json("burst --night" + Night());
  EXPECT_EQ(j["effective_start"]["index"], 2);
  EXPECT_EQ(j["best"]["index"], 3);
  EXPECT_LT(j["pictures"][1]["brightness"].get<int>() * 110 / 100, j["pictures"][2]["brightness"].get<int>());
}

TEST_F(CamimgTest, MotionTellsStillFromMoved) {
  json still = Json("motion '" + Sample("still_a.jpg") + "' '" + Sample("still_b.jpg") + "'");
  EXPECT_EQ(still["moved"], false);
  EXPECT_EQ(still["degree"], 0);
  json moved = Json("motion '" + Sample("still_a.jpg") + "' '" + Sample("moved_b.jpg") + "'");
  EXPECT_EQ(moved["moved"], true);
  EXPECT_GT(moved["degree"].get<int>(), 20);
  // A threshold above the degree found keeps the pair still.
  json high = Json("motion --threshold 90 '" + Sample("still_a.jpg") + "' '" + Sample("moved_b.jpg") + "'");
  EXPECT_EQ(high["moved"], false);
}

TEST_F(CamimgTest, BrightnessMovesTheAverageToTheTarget) {
  const std::string out = dir_.File("bright.jpg");
  json j = Json("brightness '" + Sample("night_00.jpg") + "' --target 128 -o '" + out + "'");
  EXPECT_LT(j["brightness"].get<int>(), 60);
  EXPECT_NEAR(j["corrected"]["brightness"].get<int>(), 128, 4);
  auto b = Decode(out, ClrFmt_RGBA);
  int measured = 0;
  ASSERT_EQ(BrightnessTuner::GetAverageBrightness(b.get(), measured), 0);
  EXPECT_NEAR(measured, 128, 6);
}

TEST_F(CamimgTest, QrFrameIsFoundAndItsOutputDecodesBack) {
  const std::string out = dir_.File("qr.jpg");
  json j = Json("qr '" + Sample("qr_frame.jpg") + "' -o '" + out + "'");
  ASSERT_EQ(j["found"], true);
  auto frame = Decode(out, ClrFmt_Gray);
  zbar::ImageScanner scanner;
  scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
  zbar::Image image(frame->GetWidth(), frame->GetHeight(), "Y800", frame->GetDataAddr(), frame->GetSize());
  ASSERT_GT(scanner.scan(image), 0);
  EXPECT_EQ(image.symbol_begin()->get_data(), "https://example.com/tavo/camimg");
  // A picture without a code is reported as such, within the timeout.
  json none = Json("qr --timeout 1500 '" + Sample("still_a.jpg") + "'");
  EXPECT_EQ(none["found"], false);
}

TEST_F(CamimgTest, Nv21RoundTripStaysCloseToTheSource) {
  json frame = Json("nv21 '" + Sample("odd_642x481.jpg") + "' -o '" + dir_.path() + "'");
  EXPECT_EQ(frame["width"], 644);
  EXPECT_EQ(frame["height"], 484);
  EXPECT_EQ(frame["bytes"], 644 * 484 * 3 / 2);
  const std::string path = frame["frame"];
  EXPECT_EQ(path, dir_.File("tavo_644x484_nv21.yuv"));
  const std::string back = dir_.File("back.jpg");
  Json("jpeg '" + path + "' -o '" + back + "'");
  auto src = Decode(Sample("odd_642x481.jpg"), ClrFmt_Gray);
  auto out = Decode(back, ClrFmt_Gray);
  ASSERT_EQ(out->GetWidth(), 644);
  long long diff = 0;
  for (int y = 0; y < 481; ++y)
    for (int x = 0; x < 642; ++x)
      diff += std::abs(src->GetDataAddr()[y * 642 + x] - out->GetDataAddr()[y * 644 + x]);
  EXPECT_LT(diff / (642.0 * 481), 6.0);
}

TEST_F(CamimgTest, BadInputGivesOneMessageAndAFailure) {
  const std::string text = dir_.Write("notes.jpg", "just text");
  const std::string badname = dir_.Write("frame.yuv", std::string(96, '\0'));
  const std::string shortframe = dir_.Write("tavo_8x8_nv21.yuv", std::string(95, '\0'));
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"sharpest '" + dir_.File("missing.jpg") + "'", "does not exist"},
      {"sharpest '" + text + "'", "not a JPEG file"},
      {"burst '" + Sample("scene.jpg") + "'", "at least two"},
      {"jpeg '" + badname + "' -o '" + dir_.File("x.jpg") + "'", "cannot tell the frame size"},
      {"jpeg '" + shortframe + "' -o '" + dir_.File("x.jpg") + "'", "has 95 bytes"},
      {"brightness '" + Sample("scene.jpg") + "' --target 100", "needs -o"},
      {"sharpest --frobnicate '" + Sample("scene.jpg") + "'", "frobnicate"},
      {"motion --threshold 500 '" + Sample("scene.jpg") + "' '" + Sample("scene.jpg") + "'", "threshold"},
      {"", "subcommand"},
  };
  for (const auto& c : cases) {
    Result r = Camimg(c.args);
    EXPECT_NE(r.code, 0) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err.rfind("camimg: ", 0), 0u) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST_F(CamimgTest, HelpAndVerbose) {
  for (const char* sub : {"sharpest", "burst", "motion", "brightness", "qr", "nv21", "jpeg", "demo"}) {
    Result r = Camimg(std::string(sub) + " --help");
    EXPECT_EQ(r.code, 0) << sub;
    EXPECT_NE(r.out.find(sub), std::string::npos) << sub;
  }
  Result quiet = Camimg("sharpest '" + Sample("scene.jpg") + "'");
  EXPECT_EQ(quiet.err, "");
  Result loud = Camimg("-v sharpest '" + Sample("scene.jpg") + "'");
  EXPECT_NE(loud.err.find("Detect_AutoScale, time = "), std::string::npos) << loud.err;
}

TEST_F(CamimgTest, DemoRunsEveryStepOnTheSamples) {
  const std::string out = dir_.File("demo");
  Result r = Camimg("demo -o '" + out + "'");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
  for (const char* f : {"burst_sheet.jpg", "night_sheet.jpg", "night_00_like_scene.jpg", "qr_result.jpg",
                        "tavo_644x484_nv21.yuv", "odd_from_nv21.jpg"}) {
    EXPECT_TRUE(std::filesystem::exists(out + "/" + f)) << f;
  }
  EXPECT_NE(r.out.find("sharpest burst_04.jpg"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("code found"), std::string::npos) << r.out;
}

}  // namespace
