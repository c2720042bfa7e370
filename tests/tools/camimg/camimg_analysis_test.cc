// burst and motion as a user reads them: one row per picture, the marks,
// the per-pair results, the saved best picture and the contact sheet's labels.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "camimg_run.h"

namespace camimgtest {
namespace {

using namespace TavoCamImgSDK;

// A line end at the end of the text adds no empty entry, and empty text gives no lines at all, so
// tests check the code or the size before indexing.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Callers searching for a number put a space in front, so that it cannot match the tail of a
// longer number.
bool Has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST_F(CamimgTest, BurstTableHasOneRowPerFrameWithMarks) {
  Result r = Camimg("burst" + Burst());
  ASSERT_EQ(r.code, 0) << r.err;
  auto lines = Lines(r.out);
  // One header and six picture rows; picture i is therefore on lines[1 + i].
  ASSERT_GE(lines.size(), 7u) << r.out;
  // A second run with JSON output supplies the numbers that the text table is compared with.
  json j = Json("burst" + Burst());
  for (int i = 0; i < 6; ++i) {
    const std::string& row = lines[1 + i];
    const std::string path = Sample("burst_0" + std::to_string(i) + ".jpg");
    // rfind with position 0 matches only at the start of the row. The index is padded to two
    // columns, so row 3 begins with " 3  " and the path.
    EXPECT_EQ(row.rfind((i < 10 ? " " : "") + std::to_string(i) + "  " + path, 0), 0u) << row;
    EXPECT_TRUE(Has(row, " " + std::to_string(j["results"]["pictures"][i]["sharpness"].get<int>()))) << row;
    // Comparing the two truth values also checks that the mark is absent from the five other rows.
    EXPECT_EQ(Has(row, "effective start"), i == 3) << row;
    EXPECT_EQ(Has(row, "best"), i == 4) << row;
  }
  EXPECT_EQ(j["results"]["effective_start"]["index"], 3);
  EXPECT_EQ(j["results"]["best"]["index"], 4);
  EXPECT_EQ(j["results"]["pictures"][4]["best"], true);
  EXPECT_EQ(j["results"]["pictures"][3]["effective_start"], true);
}

TEST_F(CamimgTest, NightBurstShowsBrightnessAndTheStep) {
  Result r = Camimg("burst --night" + Night());
  ASSERT_EQ(r.code, 0) << r.err;
  auto lines = Lines(r.out);
  EXPECT_TRUE(Has(lines[0], "brightness")) << r.out;
  json j = Json("burst --night" + Night());
  EXPECT_EQ(j["results"]["effective_start"]["index"], 2);
  EXPECT_EQ(j["results"]["best"]["index"], 3);
  const auto& p = j["results"]["pictures"];
  // The step up to the effective start must exceed ten percent, in integer arithmetic: a
  // brightness of 50 gives 55, so the next picture needs at least 56.
  EXPECT_LT(p[1]["brightness"].get<int>() * 110 / 100, p[2]["brightness"].get<int>());
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Has(lines[1 + i], " " + std::to_string(p[i]["brightness"].get<int>())));
  EXPECT_TRUE(Has(lines[3], "effective start")) << lines[3];
  // Picture 3 is on lines[4], because the header takes lines[0].
  EXPECT_TRUE(Has(lines[4], "best")) << lines[4];
}

TEST_F(CamimgTest, SaveBestCopiesTheBestFile) {
  const std::string best = dir_.File("best.jpg");
  json j = Json("burst" + Burst() + " --save-best " + Quote(best));
  ASSERT_EQ(j["outputs"].size(), 1u);
  EXPECT_EQ(j["outputs"][0]["file"], best);
  EXPECT_EQ(j["outputs"][0]["what"], "best picture");
  // Equal bytes mean that the file was copied as it is; encoding the picture again would not be
  // expected to reproduce them.
  EXPECT_EQ(tavotest::ReadAll(best), tavotest::ReadAll(Sample("burst_04.jpg")));
}

// The right edge of the light ink in the 240 x 14 label box at (x0, y0), -1
// for none. A label's ink is as wide as its characters (12 pixels each, the
// last one 10).
int InkRight(Bitmap& b, int x0, int y0) {
  int right = -1;
  for (int y = y0; y < y0 + 14; ++y)
    for (int x = x0; x < x0 + 240; ++x) {
      const unsigned char* p = b.GetDataAddr() + (static_cast<size_t>(y) * b.GetWidth() + x) * 4;
      // All three colour bytes have to be above 90, so a dark pixel or one strong in a single
      // colour is not taken for ink.
      if (p[0] > 90 && p[1] > 90 && p[2] > 90) right = std::max(right, x - x0);
    }
  return right;
}
// The column where InkRight should find the last ink: 12 for each character before the last, then
// 9 for the last of its 10 columns. "#0  123" has seven characters and gives 6 * 12 + 9 = 81. The
// label must not be empty.
int InkOf(const std::string& label) { return static_cast<int>(label.size() - 1) * 12 + 9; }

// Under each thumbnail "#index  sharpness" is written.
TEST_F(CamimgTest, ContactSheetLabelsEveryThumbnail) {
  const std::string sheet = dir_.File("sheet.jpg");
  json j = Json("burst" + Burst() + " --sheet " + Quote(sheet));
  auto b = Decode(sheet, ClrFmt_RGBA);
  ASSERT_TRUE(b);
  // Four columns of 240 pixels, each with a gap of 12, and one more gap: 1020.
  EXPECT_EQ(b->GetWidth(), 4 * (240 + 12) + 12);
  const int thumb_h = 180, pitch = thumb_h + 6 + 8 + 4 + 22 + 12;
  // The pitch is 232, and six pictures in four columns fill two rows: 2 * 232 + 12 = 476.
  EXPECT_EQ(b->GetHeight(), 2 * pitch + 12);
  for (int i = 0; i < 6; ++i) {
    const std::string label =
        "#" + std::to_string(i) + "  " + std::to_string(j["results"]["pictures"][i]["sharpness"].get<int>());
    // Picture 5 is in column 1 of row 1, so its label box starts at x = 12 + 252 = 264 and y = 12
    // + 232 + 180 + 18 = 442. The tolerance of 2 leaves room for edges softened by JPEG.
    EXPECT_NEAR(InkRight(*b, 12 + (i % 4) * 252, 12 + (i / 4) * pitch + thumb_h + 6 + 8 + 4), InkOf(label), 2)
        << "thumbnail " << i << " " << label;
  }
}

// Past the cap (lowered for the test) the sheet shows the first frames, the
// effective start and the best picture, and counts the rest on a last line.
TEST_F(CamimgTest, ContactSheetCapsThumbnailsAndCountsTheRest) {
  const std::string sheet = dir_.File("sheet.jpg");
  Result r = Camimg("--json burst" + Burst() + " --sheet " + Quote(sheet), "", "CAMIMG_SHEET_MAX_THUMBS=3");
  ASSERT_EQ(r.code, 0) << r.err;
  json j = json::parse(r.out);
  ASSERT_EQ(j["results"]["effective_start"]["index"], 3);
  ASSERT_EQ(j["results"]["best"]["index"], 4);
  auto b = Decode(sheet, ClrFmt_RGBA);
  ASSERT_TRUE(b);
  const int thumb_h = 180, pitch = thumb_h + 6 + 8 + 4 + 22 + 12;
  EXPECT_EQ(b->GetWidth(), 3 * (240 + 12) + 12);
  // One row of thumbnails, then the line with the count: 232 + 12 + 22 + 12 = 278.
  EXPECT_EQ(b->GetHeight(), pitch + 12 + 22 + 12);
  // The two marked pictures count towards the cap of 3, which leaves room for just one of the
  // first frames.
  const int shown[] = {0, 3, 4};
  for (int k = 0; k < 3; ++k) {
    const int i = shown[k];
    const std::string label =
        "#" + std::to_string(i) + "  " + std::to_string(j["results"]["pictures"][i]["sharpness"].get<int>());
    EXPECT_NEAR(InkRight(*b, 12 + k * 252, 12 + thumb_h + 6 + 8 + 4), InkOf(label), 2) << label;
  }
  // Six pictures less three shown leave 3. This line starts where a second row of thumbnails
  // would, at y = 12 + 232 = 244.
  EXPECT_NEAR(InkRight(*b, 12, 12 + pitch), InkOf("... and 3 more"), 2);
}

// Every frame gets a thumbnail, however thin: a 2 x 600 frame is decoded at
// half size (1 x 300) and its thumbnail is 1 x 240.
TEST_F(CamimgTest, ContactSheetTakesThinFrames) {
  std::string files;
  const int sizes[][2] = {{16, 32}, {480, 2}, {480, 2}, {2, 600}, {480, 2}};
  for (const auto& s : sizes) {
    Bitmap frame(s[0], s[1], ClrFmt_RGBA);
    // Sets every byte, alpha included, to 200, which gives a plain light grey.
    std::fill(frame.GetDataAddr(), frame.GetDataAddr() + frame.GetSize(), 200);
    // The position in `sizes` is part of the name, since 480 x 2 occurs three times and the files
    // would otherwise overwrite each other.
    const std::string path =
        dir_.File(std::to_string(s[0]) + "x" + std::to_string(s[1]) + "_" + std::to_string(&s - sizes) + ".jpg");
    ImageEncoderJPEG encoder;
    ASSERT_EQ(encoder.Encode(&frame, path.c_str(), 90), 0);
    files += " " + Quote(path);
  }
  const std::string sheet = dir_.File("sheet.jpg");
  Result r = Camimg("burst" + files + " --sheet " + Quote(sheet));
  ASSERT_EQ(r.code, 0) << r.err;
  auto b = Decode(sheet, ClrFmt_RGBA);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetWidth(), 4 * (240 + 12) + 12);
}

TEST_F(CamimgTest, MotionGivesEachPairAndTheSeries) {
  const std::string args = "motion " + Quote(Sample("still_a.jpg")) + " " + Quote(Sample("still_b.jpg")) + " " +
                           Quote(Sample("moved_b.jpg"));
  json j = Json(args);
  const auto& pairs = j["results"]["pairs"];
  // Only neighbours are compared: three pictures give the pairs 0-1 and 1-2.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0]["from"], 0);
  EXPECT_EQ(pairs[0]["degree"], 0);
  EXPECT_EQ(pairs[0]["moved"], false);
  EXPECT_EQ(pairs[1]["to"], 2);
  EXPECT_GT(pairs[1]["degree"].get<int>(), 20);
  EXPECT_EQ(pairs[1]["moved"], true);
  EXPECT_EQ(j["results"]["moved"], true);
  // The degree of the series is that of its stronger pair, here the second, as the first found 0.
  EXPECT_EQ(j["results"]["degree"], pairs[1]["degree"]);
  Result r = Camimg(args);
  auto lines = Lines(r.out);
  // A header and three picture rows, then the pair header, two pair rows and the verdict: 4 + 3 +
  // 1 = 8.
  ASSERT_EQ(lines.size(), 8u) << r.out;
  EXPECT_EQ(lines[4], "pair    degree  moved");
  EXPECT_EQ(lines[5], "0-1        0%  no");
  // One space fewer than in the row above, because the degree is right-aligned and expected to
  // have two digits here.
  EXPECT_EQ(lines[6], "1-2       " + std::to_string(pairs[1]["degree"].get<int>()) + "%  yes");
  EXPECT_EQ(lines[7], "moved: yes (degree " + std::to_string(pairs[1]["degree"].get<int>()) + "%, threshold 20%)");
  // A threshold above the degree found keeps the series still.
  json high = Json("motion --threshold 90 " + Quote(Sample("still_a.jpg")) + " " + Quote(Sample("moved_b.jpg")));
  // The raised threshold must reach both the verdict on the pair and the one on the series.
  EXPECT_EQ(high["results"]["moved"], false);
  EXPECT_EQ(high["results"]["pairs"][0]["moved"], false);
}

// Two inputs with one file name stay apart: tables show the paths as given.
TEST_F(CamimgTest, TablesShowFullPathsWhenNamesRepeat) {
  // One directory cannot hold two files of the same name, and copy_file does not create missing
  // directories.
  std::filesystem::create_directories(dir_.File("a"));
  std::filesystem::create_directories(dir_.File("b"));
  const std::string a = dir_.File("a/frame.jpg"), b = dir_.File("b/frame.jpg");
  std::filesystem::copy_file(Sample("still_a.jpg"), a);
  std::filesystem::copy_file(Sample("moved_b.jpg"), b);
  for (const char* sub : {"sharpest", "burst", "motion"}) {
    Result r = Camimg(std::string(sub) + " " + Quote(a) + " " + Quote(b));
    ASSERT_EQ(r.code, 0) << sub << r.err;
    auto lines = Lines(r.out);
    // Matching the complete path from the start of the row would fail if a table showed only
    // "frame.jpg".
    EXPECT_EQ(lines[1].rfind(" 0  " + a, 0), 0u) << sub << "\n" << r.out;
    EXPECT_EQ(lines[2].rfind(" 1  " + b, 0), 0u) << sub << "\n" << r.out;
  }
}

}  // namespace
}  // namespace camimgtest
