// Output that cannot be written is never reported as success: the run fails
// with the system's reason, and a file is written whole or not at all.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "camimg_run.h"

namespace camimgtest {
namespace {

namespace fs = std::filesystem;

// A shell that ignores SIGXFSZ, as an interactive one does, with a file-size
// limit far below any picture the cases write.
const char kSmallFiles[] = "trap '' XFSZ; ulimit -f 8;";

class CamimgOutputTest : public CamimgTest {
 protected:
  void SetUp() override {
    // A frame file for the jpeg cases.
    ASSERT_EQ(Camimg("nv21 " + Quote(Sample("odd_642x481.jpg")) + " -o " + Quote(dir_.path())).code, 0);
    frame_ = dir_.File("tavo_644x484_nv21.yuv");
  }
  std::string frame_;
};

// Standard output on a full device: every subcommand exits 1 with the reason,
// whatever its own status would have been; a -q run writes nothing there and
// keeps its status.
TEST_F(CamimgOutputTest, StandardOutputThatCannotBeWrittenFailsTheRun) {
  const std::string scene = Quote(Sample("scene.jpg")), no_code = Quote(Sample("still_a.jpg"));
  const std::string text = Quote(dir_.Write("text.jpg", "not a picture"));
  const struct {
    std::string args;
    int code;
    int lines;  // on stderr: the command's own error (if any) and the lost output's; 0 for -q
  } cases[] = {
      {"sharpest " + scene, 1, 1},
      {"--json sharpest " + scene, 1, 1},
      {"burst" + Files("burst_0", 6), 1, 1},
      {"motion " + no_code + " " + Quote(Sample("still_b.jpg")), 1, 1},
      {"brightness " + scene, 1, 1},
      {"qr " + Quote(Sample("qr_frame.jpg")), 1, 1},
      {"--json qr " + no_code, 1, 1},  // 4 had its document arrived
      {"--json sharpest " + text, 1, 2},  // its error document lost
      {"--json motion " + no_code + " " + Quote(Sample("odd_642x481.jpg")), 1, 2},  // sizes differ
      {"--json sharpest --no-such-option", 1, 2},  // a refused command line's document
      {"demo -o " + Quote(dir_.File("demo")), 1, 1},
      {"sharpest --help", 1, 1},
      {"--version", 1, 1},
      {"brightness " + scene + " --target 100 -o -", 1, 1},
      {"burst" + Files("burst_0", 6) + " --save-best -", 1, 1},
      {"burst" + Files("burst_0", 6) + " --sheet -", 1, 1},
      {"nv21 " + Quote(Sample("odd_642x481.jpg")) + " -o -", 1, 1},
      {"jpeg " + Quote(frame_) + " -o -", 1, 1},
      // Nothing written to stdout: the status stays.
      {"qr " + no_code, 4, 0},
      {"-q qr " + no_code, 4, 0},
      {"-q --json qr " + no_code, 4, 0},
      {"-q sharpest " + scene, 0, 0},
      {"-q --json sharpest " + text, 1, 0},
      {"sharpest --no-such-option", 2, 0},
  };
  for (const auto& c : cases) {
    Result full = Camimg(c.args, "", "", "/dev/full");
    EXPECT_EQ(full.code, c.code) << c.args << ": " << full.err;
    const bool told = full.err.find("No space left on device") != std::string::npos;
    EXPECT_EQ(told, c.lines > 0) << c.args << ": " << full.err;
    if (c.lines > 0) {
      EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), c.lines) << full.err;
    }
  }
  // A picture to a file under a size limit through stdout: the same.
  Result big = Camimg("brightness " + scene + " --target 100 -o -", "", kSmallFiles, Quote(dir_.File("big.jpg")));
  EXPECT_EQ(big.code, 1) << big.err;
  EXPECT_NE(big.err.find("File too large"), std::string::npos) << big.err;
  // Delivered output keeps its status.
  EXPECT_EQ(Camimg("sharpest " + scene, "", "", "/dev/null").code, 0);
  EXPECT_EQ(Camimg("qr " + Quote(Sample("still_a.jpg")), "", "", "/dev/null").code, 4);
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each output file: on a full device and under a file-size limit the run
// fails with the reason, leaves no partial file (nor anything beside it) and
// keeps an earlier file as it was.
TEST_F(CamimgOutputTest, FilesThatCannotBeWrittenAreAbsentAndReported) {
  const struct {
    std::string args;  // OUT stands for the output path
    std::string file;  // the file written, in the output folder
  } cases[] = {
      {"brightness " + Quote(Sample("scene.jpg")) + " --target 100 -o OUT", "out.jpg"},
      {"qr " + Quote(Sample("qr_frame.jpg")) + " -o OUT", "out.jpg"},
      {"burst" + Files("burst_0", 6) + " --sheet OUT", "out.jpg"},
      {"burst" + Files("burst_0", 6) + " --save-best OUT", "out.jpg"},
      {"jpeg " + Quote(frame_) + " -o OUT", "out.jpg"},
      {"nv21 " + Quote(Sample("odd_642x481.jpg")) + " -o DIR", "tavo_644x484_nv21.yuv"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = dir_.File("case" + std::to_string(n++));
    fs::create_directories(dir);
    auto with = [&](const std::string& out) {
      std::string a = c.args;
      const size_t at = a.find(a.find("OUT") != std::string::npos ? "OUT" : "DIR");
      return a.replace(at, 3, Quote(out));
    };
    if (c.args.find("OUT") != std::string::npos) {
      Result full = Camimg(with("/dev/full"));
      EXPECT_EQ(full.code, 1) << c.args;
      EXPECT_NE(full.err.find("/dev/full: cannot write the "), std::string::npos) << c.args << ": " << full.err;
      EXPECT_NE(full.err.find(": No space left on device"), std::string::npos) << c.args << ": " << full.err;
    }
    const std::string target = dir + "/" + c.file;
    const std::string place = c.args.find("OUT") != std::string::npos ? target : dir;
    Result limited = Camimg(with(place), "", kSmallFiles);
    EXPECT_EQ(limited.code, 1) << c.args;
    EXPECT_NE(limited.err.find(target + ": cannot write the "), std::string::npos) << c.args << ": " << limited.err;
    EXPECT_NE(limited.err.find(": File too large"), std::string::npos) << c.args << ": " << limited.err;
    EXPECT_EQ(Listing(dir), std::vector<std::string>{}) << c.args;
    // An earlier file of that name is left as it was.
    dir_.Write(fs::relative(target, dir_.path()).string(), "earlier");
    Camimg(with(place), "", kSmallFiles);
    EXPECT_EQ(tavotest::ReadAll(target), "earlier") << c.args;
    EXPECT_EQ(Listing(dir), std::vector<std::string>{c.file}) << c.args;
    // With room, the same run writes the file whole.
    Result ok = Camimg("--json " + with(place));
    ASSERT_EQ(ok.code, 0) << c.args << ok.err;
    EXPECT_EQ(json::parse(ok.out)["outputs"].back()["bytes"], fs::file_size(target)) << c.args;
  }
}

}  // namespace
}  // namespace camimgtest
