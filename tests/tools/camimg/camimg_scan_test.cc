// scan as zbarimg users expect it: a line per code (escaped so that each stays
// on one line, or raw), JSON with each code's input, bytes and corners, exit
// 0 when every picture had a code and 4 when one had none; JPEG files, frame
// files and standard input; --preview's frames of one stream.
#include <qrencode.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "camimg_run.h"

namespace camimgtest {
namespace {

using namespace TavoCamImgSDK;

const char kText[] = "https://example.com/tavo/camimg";

// A QR code of `payload` (byte mode) at `scale` pixels a module, its top-left
// module at (x, y), on a white quiet zone of four modules.
void DrawQr(Bitmap& b, const std::string& payload, int x, int y, int scale) {
  QRcode* code = QRcode_encodeData(static_cast<int>(payload.size()),
                                   reinterpret_cast<const unsigned char*>(payload.data()), 0, QR_ECLEVEL_M);
  ASSERT_NE(code, nullptr);
  for (int r = -4 * scale; r < (code->width + 4) * scale; ++r)
    std::fill_n(b.GetDataAddr() + static_cast<size_t>(y + r) * b.GetWidth() + x - 4 * scale, (code->width + 8) * scale,
                255);
  for (int r = 0; r < code->width; ++r)
    for (int c = 0; c < code->width; ++c)
      if (code->data[r * code->width + c] & 1)
        for (int dy = 0; dy < scale; ++dy)
          std::fill_n(b.GetDataAddr() + static_cast<size_t>(y + r * scale + dy) * b.GetWidth() + x + c * scale, scale,
                      0);
  QRcode_free(code);
}

std::string Picture(const std::string& path, const std::vector<std::string>& payloads, int w = 1280, int h = 720) {
  // Mid-grey around the codes, as in a photo: the preview's one threshold
  // (the mean) then falls between the modules' black and white.
  Bitmap b(w, h, ClrFmt_Gray);
  std::fill(b.GetDataAddr(), b.GetDataAddr() + b.GetSize(), 150);
  // The second code in the right third.
  for (size_t i = 0; i < payloads.size(); ++i) DrawQr(b, payloads[i], i == 0 ? 60 : 1100, 200, 6);
  ImageEncoderJPEG encoder;
  EXPECT_EQ(encoder.Encode(&b, path.c_str(), 95), 0);
  return path;
}

TEST_F(CamimgTest, ScanPrintsOneLinePerCodeAndItsJson) {
  // A code in the right third too, which qr does not search.
  const std::string two = Picture(dir_.File("two.jpg"), {"left", "right third"});
  Result r = Camimg("scan " + Quote(Sample("qr_frame.jpg")) + " " + Quote(two));
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(r.out.substr(at, nl - at));
  std::sort(lines.begin() + 1, lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{std::string("QR-Code:") + kText, "QR-Code:left", "QR-Code:right third"}));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Camimg("qr " + Quote(two)).out, "QR-Code:left\n");

  json j = Json("scan " + Quote(Sample("qr_frame.jpg")) + " " + Quote(two));
  EXPECT_EQ(j["command"], "scan");
  EXPECT_EQ(j["status"], 0);
  ASSERT_EQ(j["inputs"].size(), 2u);
  EXPECT_EQ(j["inputs"][1]["file"], two);
  EXPECT_EQ(j["inputs"][1]["codes"], 2);
  EXPECT_EQ(j["results"]["effort"], "thorough");
  const json& codes = j["results"]["codes"];
  ASSERT_EQ(codes.size(), 3u);
  EXPECT_EQ(codes[0]["input"], 0);
  EXPECT_EQ(codes[0]["symbol"], "QR-Code");
  EXPECT_EQ(codes[0]["text"], kText);
  for (const json& code : codes) {
    ASSERT_EQ(code["corners"].size(), 4u);
    if (code["input"] != 1) continue;
    // Within a module (6 pixels) of where the code was drawn: 21 modules of 6
    // pixels from x = 60 or 1100, y = 200.
    const int x0 = code["text"] == "left" ? 60 : 1100;
    EXPECT_EQ(code["hex"], code["text"] == "left" ? "6c656674" : "7269676874207468697264");
    int xmin = 1 << 30, xmax = -1, ymin = 1 << 30, ymax = -1;
    for (const json& p : code["corners"]) {
      xmin = std::min(xmin, p[0].get<int>()), xmax = std::max(xmax, p[0].get<int>());
      ymin = std::min(ymin, p[1].get<int>()), ymax = std::max(ymax, p[1].get<int>());
    }
    EXPECT_NEAR(xmin, x0, 6);
    EXPECT_NEAR(xmax, x0 + 21 * 6, 6);
    EXPECT_NEAR(ymin, 200, 6);
    EXPECT_NEAR(ymax, 200 + 21 * 6, 6);
  }
}

// A vCard keeps to one line; --raw prints the bytes as they are.
TEST_F(CamimgTest, ScanEscapesControlBytesAndRawDoesNot) {
  const std::string card = "BEGIN:VCARD\r\nFN:Ana\tB\\C\r\nEND:VCARD";
  const std::string path = Picture(dir_.File("card.jpg"), {card});
  Result r = Camimg("scan " + Quote(path));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "QR-Code:BEGIN:VCARD\\r\\nFN:Ana\\tB\\\\C\\r\\nEND:VCARD\n");
  Result raw = Camimg("scan --raw " + Quote(path));
  ASSERT_EQ(raw.code, 0) << raw.err;
  EXPECT_EQ(raw.out, card + "\n");
  json j = Json("scan --raw " + Quote(path));  // JSON wins over --raw
  EXPECT_EQ(j["results"]["codes"][0]["text"], card);
}

TEST_F(CamimgTest, ScanExitsFourWhenAPictureHasNoCode) {
  Result r = Camimg("scan " + Quote(Sample("qr_frame.jpg")) + " " + Quote(Sample("still_a.jpg")));
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, std::string("QR-Code:") + kText + "\n");
  EXPECT_NE(r.err.find("still_a.jpg: no code found"), std::string::npos) << r.err;
  json j = Json("scan " + Quote(Sample("still_a.jpg")), 4);
  EXPECT_EQ(j["status"], 4);
  EXPECT_EQ(j["inputs"][0]["codes"], 0);
  EXPECT_EQ(j["results"]["codes"].size(), 0u);
  EXPECT_TRUE(j["error"].is_null());
  Result quiet = Camimg("-q scan " + Quote(Sample("still_a.jpg")));
  EXPECT_EQ(quiet.code, 4);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

// Frame files are read by their luma plane; the layout comes from the name.
TEST_F(CamimgTest, ScanReadsFrameFilesAndStandardInput) {
  ASSERT_EQ(Camimg("nv21 " + Quote(Sample("qr_frame.jpg")) + " -o " + Quote(dir_.path())).code, 0);
  const std::string nv21 = dir_.File("tavo_1280x720_nv21.yuv");
  const std::string nv12 = dir_.File("tavo_1280x720_nv12.yuv");
  std::filesystem::copy_file(nv21, nv12);
  const std::string want = std::string("QR-Code:") + kText + "\n";
  for (const std::string& frame : {nv21, nv12}) {
    Result r = Camimg("scan " + Quote(frame));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, want);
  }
  json j = Json("scan " + Quote(nv12));
  EXPECT_EQ(j["inputs"][0]["width"], 1280);
  EXPECT_EQ(j["inputs"][0]["layout"], "NV12");

  Result in = Camimg("scan -", Sample("qr_frame.jpg"));
  EXPECT_EQ(in.code, 0) << in.err;
  EXPECT_EQ(in.out, want);

  // A frame shorter than its luma plane, or without a size in its name.
  std::filesystem::create_directory(dir_.File("cut"));
  const std::string cut = dir_.File("cut/tavo_1280x720_nv21.yuv");
  std::ofstream(cut, std::ios::binary) << std::string(1280 * 719, '\x80');
  Result short_frame = Camimg("scan " + Quote(cut));
  EXPECT_EQ(short_frame.code, 1);
  EXPECT_NE(short_frame.err.find("fewer than the 1280x720 luma plane"), std::string::npos) << short_frame.err;
  const std::string nameless = dir_.File("frame.yuv");
  std::filesystem::copy_file(nv21, nameless);
  Result no_size = Camimg("scan " + Quote(nameless));
  EXPECT_EQ(no_size.code, 1);
  EXPECT_NE(no_size.err.find("cannot tell the frame size"), std::string::npos) << no_size.err;
}

TEST_F(CamimgTest, ScanDrawsTheCodesItFound) {
  const std::string two = Picture(dir_.File("two.jpg"), {"one", "two"});
  const std::string out = dir_.File("marked.jpg");
  Result r = Camimg("--json scan --draw " + Quote(out) + " " + Quote(two));
  ASSERT_EQ(r.code, 0) << r.err;
  json j = json::parse(r.out);
  ASSERT_EQ(j["outputs"].size(), 1u);
  EXPECT_EQ(j["outputs"][0]["file"], out);
  auto marked = Decode(out, ClrFmt_RGBA);
  ASSERT_TRUE(marked);
  EXPECT_EQ(marked->GetWidth(), 1280);
  EXPECT_EQ(marked->GetHeight(), 720);
  // Each code's first corner carries the outline's green.
  for (const json& code : j["results"]["codes"]) {
    const int x = code["corners"][0][0], y = code["corners"][0][1];
    const unsigned char* p = marked->GetDataAddr() + (static_cast<size_t>(y) * 1280 + x) * 4;
    EXPECT_GT(p[1], 150) << x << "," << y;
    EXPECT_LT(p[0], 100) << x << "," << y;
  }

  Result many = Camimg("scan --draw " + Quote(out) + " " + Quote(two) + " " + Quote(two));
  EXPECT_EQ(many.code, 2);
  EXPECT_NE(many.err.find("--draw takes one FILE"), std::string::npos) << many.err;
  EXPECT_EQ(Camimg("scan --fast --thorough " + Quote(two)).code, 2);
  EXPECT_EQ(Json("scan --fast " + Quote(two))["results"]["effort"], "fast");
}

// A 640x480 camera frame, as a JPEG or an NV21 frame file, with the QR code of
// `payload` at (x, y) unless the payload is empty.
std::string Frame(const std::string& path, bool nv21, const std::string& payload, int x = 0, int y = 0) {
  const int w = 640, h = 480;
  Bitmap b(w, h, ClrFmt_Gray);
  std::fill(b.GetDataAddr(), b.GetDataAddr() + b.GetSize(), 150);
  if (!payload.empty()) DrawQr(b, payload, x, y, 4);
  if (nv21) {
    std::ofstream(path, std::ios::binary)
        << std::string(reinterpret_cast<const char*>(b.GetDataAddr()), b.GetSize()) << std::string(w * h / 2, '\x80');
  } else {
    ImageEncoderJPEG encoder;
    EXPECT_EQ(encoder.Encode(&b, path.c_str(), 95), 0);
  }
  return path;
}

// A code comes into view, moves across it and leaves: each frame reports
// what it shows, the frames without one do not fail the stream, and the
// corners follow the code.
TEST_F(CamimgTest, ScanPreviewFollowsACodeThroughTheFrames) {
  const struct {
    int x, y;  // of the code; x < 0: none in the frame
  } stream[] = {{-1, 0}, {60, 60}, {400, 300}, {-1, 0}};
  for (bool nv21 : {false, true}) {
    std::string args = "scan --preview";
    std::vector<std::string> frames;
    for (size_t i = 0; i < std::size(stream); ++i) {
      const std::string name = "tavo_640x480_" + std::to_string(i) + (nv21 ? ".yuv" : ".jpg");
      frames.push_back(Frame(dir_.File(name), nv21, stream[i].x < 0 ? "" : "moving", stream[i].x, stream[i].y));
      args += " " + Quote(frames.back());
    }
    Result r = Camimg(args);
    EXPECT_EQ(r.code, 0) << nv21 << r.err;
    EXPECT_EQ(r.out, "QR-Code:moving\nQR-Code:moving\n") << nv21;
    EXPECT_EQ(r.err, "camimg: " + frames[0] + ": no code found\ncamimg: " + frames[3] + ": no code found\n") << nv21;

    json j = Json(args);
    EXPECT_EQ(j["status"], 0);
    EXPECT_EQ(j["results"]["effort"], "preview");
    ASSERT_EQ(j["inputs"].size(), std::size(stream));
    const json& codes = j["results"]["codes"];
    ASSERT_EQ(codes.size(), 2u) << j.dump();
    for (size_t i = 0, k = 0; i < std::size(stream); ++i) {
      EXPECT_EQ(j["inputs"][i]["file"], frames[i]);
      EXPECT_EQ(j["inputs"][i]["codes"], stream[i].x < 0 ? 0 : 1) << nv21 << " frame " << i;
      if (stream[i].x < 0 || k >= codes.size()) continue;
      const json& code = codes[k++];
      EXPECT_EQ(code["input"], i);
      EXPECT_EQ(code["text"], "moving");
      // Its top-left corner within a module (4 pixels) of where it was drawn.
      ASSERT_EQ(code["corners"].size(), 4u);
      EXPECT_NEAR(code["corners"][0][0].get<int>(), stream[i].x, 4) << nv21 << " frame " << i;
      EXPECT_NEAR(code["corners"][0][1].get<int>(), stream[i].y, 4) << nv21 << " frame " << i;
    }
  }
}

TEST_F(CamimgTest, ScanPreviewWithoutACodeExitsFour) {
  const std::string empty = Frame(dir_.File("tavo_640x480_nv21.yuv"), true, "");
  const std::string args = "scan --preview " + Quote(Sample("still_a.jpg")) + " " + Quote(empty);
  Result r = Camimg(args);
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("still_a.jpg: no code found"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(empty + ": no code found"), std::string::npos) << r.err;
  json j = Json(args, 4);
  EXPECT_EQ(j["status"], 4);
  EXPECT_TRUE(j["error"].is_null());
  EXPECT_EQ(j["results"]["codes"].size(), 0u);
  // A frame that cannot be read fails the stream, whatever came before it.
  EXPECT_EQ(
      Camimg("scan --preview " + Quote(Sample("qr_frame.jpg")) + " " + Quote(dir_.Write("notes.jpg", "text"))).code, 1);
}

}  // namespace
}  // namespace camimgtest
