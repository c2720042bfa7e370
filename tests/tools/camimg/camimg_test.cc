// Runs the camimg tool as a process on the bundled samples and checks its exit
// code, the facts it reports and the one JSON layout of every subcommand.
#include <zbar.h>

#include <algorithm>
#include <filesystem>

#include "camimg_run.h"

namespace camimgtest {
namespace {

using namespace TavoCamImgSDK;

// Files("burst_0", 6) lists burst_00 to burst_05 in order, so the tool's zero-based index equals
// the digit in the file name: #4 is burst_04.jpg. A change to the samples or to their order moves
// the expected index.
TEST_F(CamimgTest, SharpestNamesTheSharpFrame) {
  Result r = Camimg("sharpest" + Burst());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("sharpest: #4 " + Sample("burst_04.jpg")), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  json j = Json("sharpest" + Burst());
  ASSERT_EQ(j["results"]["pictures"].size(), 6u);
  EXPECT_EQ(j["results"]["sharpest"]["index"], 4);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(j["results"]["pictures"][i]["cells"].size(), 4u);
}

// The result is checked twice: first as the tool reports it, then as measured again from the file
// it wrote, so a right figure beside a wrong picture still fails.
TEST_F(CamimgTest, BrightnessMovesTheAverageToTheTarget) {
  const std::string out = dir_.File("bright.jpg");
  json j = Json("brightness " + Quote(Sample("night_00.jpg")) + " --target 128 -o " + Quote(out));
  // The sample has to start dark, or reaching 128 would prove nothing: from below 60 the average
  // must rise by more than 68.
  EXPECT_LT(j["results"]["brightness"].get<int>(), 60);
  EXPECT_NEAR(j["results"]["corrected_brightness"].get<int>(), 128, 4);
  auto b = Decode(out, ClrFmt_RGBA);
  int measured = 0;
  // Measured after a JPEG encode and decode, hence a tolerance of 6 here against 4 for the
  // reported value.
  ASSERT_EQ(BrightnessTuner::GetAverageBrightness(b.get(), measured), 0);
  EXPECT_NEAR(measured, 128, 6);
}

// Both sides come out rounded up to a multiple of 4: 642 becomes 644 and 481 becomes 484. The way
// back to JPEG keeps the padded size, so the comparison has to leave the padding out.
TEST_F(CamimgTest, Nv21RoundTripStaysCloseToTheSource) {
  json frame = Json("nv21 " + Quote(Sample("odd_642x481.jpg")) + " -o " + Quote(dir_.path()));
  EXPECT_EQ(frame["results"]["width"], 644);
  EXPECT_EQ(frame["results"]["height"], 484);
  // NV21 has one luma byte a pixel and a chroma plane half that size: 311696 + 155848 = 467544
  // bytes.
  EXPECT_EQ(frame["outputs"][0]["bytes"], 644 * 484 * 3 / 2);
  const std::string path = frame["outputs"][0]["file"];
  // The name matters beyond this check: jpeg takes the frame's size from it, and a raw frame has
  // no header to fall back on.
  EXPECT_EQ(path, dir_.File("tavo_644x484_nv21.yuv"));
  const std::string back = dir_.File("back.jpg");
  // The returned document is dropped on purpose; Json() itself expects exit code 0.
  Json("jpeg " + Quote(path) + " -o " + Quote(back));
  auto src = Decode(Sample("odd_642x481.jpg"), ClrFmt_Gray);
  auto out = Decode(back, ClrFmt_Gray);
  // The loop below steps through the output with a row length of 644, so another width would
  // compare unrelated pixels. That is why this one stops the test.
  ASSERT_EQ(out->GetWidth(), 644);
  long long diff = 0;
  // Walks the source's 642x481 area, each picture with its own row length, so the 2 added columns
  // and 3 added rows do not count.
  for (int y = 0; y < 481; ++y)
    for (int x = 0; x < 642; ++x) diff += std::abs(src->GetDataAddr()[y * 642 + x] - out->GetDataAddr()[y * 644 + x]);
  // The mean difference a pixel must stay below 6 grey levels. The divisor is a double, so 6.5 is
  // not cut down to a passing 6.
  EXPECT_LT(diff / (642.0 * 481), 6.0);
}

// Every subcommand answers with the same five parts; inputs and outputs are
// lists of objects led by "file".
TEST_F(CamimgTest, JsonHasOneLayoutForEverySubcommand) {
  const std::string frame_dir = dir_.path();
  // The counts are of files, not of options: the picture given to --like is an input as well, so
  // that row expects 2. In the --preview row still_a.jpg has no code, yet the status is 0 because
  // the other frame has one.
  const struct {
    std::string args;
    size_t inputs, outputs;
  } cases[] = {
      {"sharpest" + Files("burst_0", 2), 2, 0},
      {"burst" + Files("burst_0", 3) + " --sheet " + Quote(dir_.File("s.jpg")), 3, 1},
      {"motion" + Files("burst_0", 2), 2, 0},
      {"brightness " + Quote(Sample("scene.jpg")), 1, 0},
      {"brightness " + Quote(Sample("scene.jpg")) + " --like " + Quote(Sample("night_00.jpg")) + " -o " +
           Quote(dir_.File("b.jpg")),
       2, 1},
      {"qr " + Quote(Sample("qr_frame.jpg")) + " -o " + Quote(dir_.File("q.jpg")), 1, 1},
      {"nv21 " + Quote(Sample("odd_642x481.jpg")) + " -o " + Quote(frame_dir), 1, 1},
      {"scan " + Quote(Sample("qr_frame.jpg")) + " --draw " + Quote(dir_.File("m.jpg")), 1, 1},
      {"scan --preview " + Quote(Sample("still_a.jpg")) + " " + Quote(Sample("qr_frame.jpg")), 2, 0},
      {"demo -o " + Quote(dir_.File("demo")), 1, 7},
  };
  for (const auto& c : cases) {
    Result r = Camimg("--json " + c.args);
    EXPECT_EQ(r.code, 0) << c.args << r.err;
    // ordered_json keeps the keys as the document has them, while plain json would sort them and
    // hide a change of order. With exceptions off, text that does not parse gives a value that is
    // not an object, which the next check catches.
    auto j = nlohmann::ordered_json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << c.args;
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"command", "status", "inputs", "results", "outputs", "error"})) << c.args;
    // The first word of the arguments is the subcommand, so "burst 'a.jpg'" must answer with
    // "burst".
    EXPECT_EQ(j["command"], c.args.substr(0, c.args.find(' '))) << c.args;
    EXPECT_EQ(j["status"], 0) << c.args;
    EXPECT_TRUE(j["error"].is_null()) << c.args;
    ASSERT_EQ(j["inputs"].size(), c.inputs) << c.args;
    for (const auto& in : j["inputs"]) EXPECT_TRUE(in["file"].is_string()) << c.args;
    ASSERT_EQ(j["outputs"].size(), c.outputs) << c.args;
    for (const auto& o : j["outputs"]) {
      EXPECT_TRUE(std::filesystem::exists(o["file"].get<std::string>())) << c.args;
      EXPECT_TRUE(o["what"].is_string()) << c.args;
    }
  }
}

TEST_F(CamimgTest, BadInputGivesOneMessageAndAFailure) {
  const std::string text = dir_.Write("notes.jpg", "just text");
  // 96 bytes is exactly an 8x8 NV21 frame (64 + 32), so the missing size in the name is what gets
  // this file refused, not its length.
  const std::string badname = dir_.Write("frame.yuv", std::string(96, '\0'));
  // Here the name gives the size and the content is one byte short of the 96 it calls for.
  const std::string shortframe = dir_.Write("tavo_8x8_nv21.yuv", std::string(95, '\0'));
  // The exit code is matched exactly: a path that does not exist gives 2, while a file that exists
  // but is not a JPEG gives 1.
  const struct {
    std::string args;
    std::string says;
    int code;
  } cases[] = {
      {"sharpest " + Quote(dir_.File("missing.jpg")), "does not exist", 2},
      {"sharpest " + Quote(text), "not a JPEG file", 1},
      {"burst " + Quote(Sample("scene.jpg")), "at least two", 1},
      {"jpeg " + Quote(badname) + " -o " + Quote(dir_.File("x.jpg")), "cannot tell the frame size", 1},
      {"jpeg " + Quote(shortframe) + " -o " + Quote(dir_.File("x.jpg")), "has 95 bytes", 1},
      {"brightness " + Quote(Sample("scene.jpg")) + " --target 100", "needs -o", 1},
      {"sharpest --frobnicate " + Quote(Sample("scene.jpg")), "frobnicate", 2},
      {"motion --threshold 500 " + Quote(Sample("scene.jpg")) + " " + Quote(Sample("scene.jpg")), "threshold", 2},
      {"motion " + Quote(Sample("scene.jpg")) + " " + Quote(Sample("odd_642x481.jpg")), "one size", 1},
      {"jpeg - -o x.jpg", "standard input has none", 2},
      {"burst" + Files("burst_0", 2) + " --sheet - --save-best -", "only one output", 2},
      {"sharpest - -", "more than once", 2},
      {"jpeg " + Quote(badname) + " --quality 50 -o x.jpg", "quality 100 only", 2},
      // A stream has its own effort and no one picture to draw.
      {"scan --preview --fast " + Quote(Sample("qr_frame.jpg")), "--fast excludes --preview", 2},
      {"scan --preview --draw m.jpg " + Quote(Sample("qr_frame.jpg")), "--draw excludes --preview", 2},
      {"", "subcommand", 2},
  };
  for (const auto& c : cases) {
    Result r = Camimg(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    // rfind from position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(r.err.rfind("camimg: ", 0), 0u) << c.args << ": " << r.err;
    // One newline in all means the message may not wrap or be followed by usage text.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    // With --json the same error is a document on stdout, and still a line on stderr.
    Result j = Camimg("--json " + c.args);
    EXPECT_EQ(j.code, c.code) << c.args;
    json doc = json::parse(j.out, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << c.args << ": " << j.out;
    EXPECT_EQ(doc["status"], c.code) << c.args;
    EXPECT_NE(doc["error"]["message"].get<std::string>().find(c.says), std::string::npos) << c.args;
    // Two separate runs are compared, so a message must not hold anything that varies between
    // runs.
    EXPECT_EQ(j.err, r.err) << c.args;
  }
}

// Every subcommand has its section in the man page.
TEST_F(CamimgTest, ManPageCoversEverySubcommand) {
  const std::string page = tavotest::ReadAll(MAN_PAGE_PATH);
  // The needle is a section heading at the start of a line, with a space after the name, so a
  // mention in running text does not count. The help test below repeats this list; a new
  // subcommand goes into both.
  for (const char* sub : {"sharpest", "burst", "motion", "brightness", "qr", "scan", "nv21", "jpeg", "demo"})
    EXPECT_NE(page.find(std::string("\n.SS \"") + sub + " "), std::string::npos) << sub;
}

TEST_F(CamimgTest, HelpQuietAndVerbose) {
  for (const char* sub : {"sharpest", "burst", "motion", "brightness", "qr", "scan", "nv21", "jpeg", "demo"}) {
    Result r = Camimg(std::string(sub) + " --help");
    EXPECT_EQ(r.code, 0) << sub;
    EXPECT_NE(r.out.find(sub), std::string::npos) << sub;
  }
  // What each --help must explain.
  const struct {
    const char* sub;
    std::vector<std::string> says;
  } helps[] = {
      {"burst", {"1.5 to 3 times", "BEFORE the jump", "--save-best", "#index sharpness"}},
      {"motion", {"2x2 block", "threshold (default 20%)", "one size"}},
      {"qr", {"LEFT TWO-THIRDS", "default 5000 ms", "4 no code found", "camimg scan"}},
      {"scan",
       {"SYMBOLOGY:text", "--raw", "tavo_<W>x<H>_nv21.yuv", "4 any had none", "--preview", "4 no frame had one"}},
      {"jpeg", {"quality 100", "4:4:4"}},
      {"brightness", {"--quality", "- for standard output"}},
  };
  for (const auto& h : helps) {
    Result r = Camimg(std::string(h.sub) + " --help");
    for (const auto& s : h.says) EXPECT_NE(r.out.find(s), std::string::npos) << h.sub << ": " << s << "\n" << r.out;
  }
  Result plain = Camimg("sharpest " + Quote(Sample("scene.jpg")));
  EXPECT_EQ(plain.err, "");
  EXPECT_NE(plain.out, "");
  Result quiet = Camimg("-q sharpest " + Quote(Sample("scene.jpg")));
  EXPECT_EQ(quiet.code, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
  // Under -q the results go but an error still reaches stderr, so a script can tell why it got
  // exit code 1.
  Result quiet_fail = Camimg("-q sharpest " + Quote(dir_.Write("t.jpg", "text")));
  EXPECT_EQ(quiet_fail.code, 1);
  EXPECT_EQ(quiet_fail.out, "");
  EXPECT_NE(quiet_fail.err.find("not a JPEG"), std::string::npos);
  // -v lets the library's own log lines through to stderr. The match stops before the measured
  // time, which differs from run to run.
  Result loud = Camimg("-v sharpest " + Quote(Sample("scene.jpg")));
  EXPECT_NE(loud.err.find("I/TavoCameraImageSDK: Detect_AutoScale, time = "), std::string::npos) << loud.err;
}

TEST_F(CamimgTest, DemoRunsEveryStepOnTheSamples) {
  const std::string out = dir_.File("demo");
  Result r = Camimg("demo -o " + Quote(out));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
  // These are the same seven files that the JSON layout test counts as the demo's outputs.
  for (const char* f : {"burst_sheet.jpg", "night_sheet.jpg", "night_00_like_scene.jpg", "qr_result.jpg",
                        "qr_frame_codes.jpg", "tavo_644x484_nv21.yuv", "odd_from_nv21.jpg"}) {
    EXPECT_TRUE(std::filesystem::exists(out + "/" + f)) << f;
  }
  EXPECT_NE(r.out.find("sharpest burst_04.jpg"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("code found"), std::string::npos) << r.out;

  // The README shows this table as the demo prints it.
  std::string shown = r.out;
  // The two paths depend on the machine, so they are swapped for the README's wording. One
  // occurrence of each is replaced, and each must be present: replace throws std::out_of_range
  // when find returns npos.
  for (auto [from, to] :
       {std::pair<std::string, std::string>{std::string(SAMPLES_DIR), "/path/to/repo/samples"}, {out, "demo-out"}})
    shown.replace(shown.find(from), from.size(), to);
  const std::string readme = tavotest::ReadAll(README_PATH);
  const size_t at = readme.find("```\ncamimg demo: ");
  // Must stop here: npos + 4 wraps round to 3, and the comparison would run on unrelated text.
  ASSERT_NE(at, std::string::npos);
  // The opening fence and its newline take 4 characters, so the table starts at at + 4. The 4 more
  // at the end take in the closing fence, so a README table with an extra line fails too.
  EXPECT_EQ(readme.substr(at + 4, shown.size() + 4), shown + "```\n");
}

}  // namespace
}  // namespace camimgtest
