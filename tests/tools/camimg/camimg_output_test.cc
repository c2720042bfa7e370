// Output that cannot be written is never reported as success: the run fails
// with the system's reason, and a file is written whole or not at all.
#include <filesystem>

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

TEST_F(CamimgOutputTest, StandardOutputThatCannotBeWrittenFailsTheRun) {
  const std::string scene = Quote(Sample("scene.jpg"));
  const std::string cases[] = {
      "sharpest " + scene,
      "--json sharpest " + scene,
      "qr " + Quote(Sample("qr_frame.jpg")),
      "sharpest --help",
      "brightness " + scene + " --target 100 -o -",
      "burst" + Files("burst_0", 6) + " --save-best -",
      "burst" + Files("burst_0", 6) + " --sheet -",
      "nv21 " + Quote(Sample("odd_642x481.jpg")) + " -o -",
      "jpeg " + Quote(frame_) + " -o -",
  };
  for (const auto& args : cases) {
    Result full = Camimg(args, "", "", "/dev/full");
    EXPECT_EQ(full.code, 1) << args << ": " << full.err;
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << args << ": " << full.err;
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1)
        << full.err;
  }
  // A picture to a file under a size limit through stdout: the same.
  Result big = Camimg("brightness " + scene + " --target 100 -o -", "", kSmallFiles, Quote(dir_.File("big.jpg")));
  EXPECT_EQ(big.code, 1) << big.err;
  EXPECT_NE(big.err.find("File too large"), std::string::npos) << big.err;
  // Delivered output keeps its status.
  EXPECT_EQ(Camimg("sharpest " + scene, "", "", "/dev/null").code, 0);
  EXPECT_EQ(Camimg("qr " + Quote(Sample("still_a.jpg")), "", "", "/dev/null").code, 4);
}

}  // namespace
}  // namespace camimgtest
