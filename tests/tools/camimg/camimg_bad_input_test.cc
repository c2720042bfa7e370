// Runs every file-reading camimg subcommand as a process on bad and odd
// inputs: each must fail with its exit code (1, or 2 for an argument the
// parser refuses), say why, not crash or hang, and write no output file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "odd_jpegs.h"
#include "temp_dir.h"

namespace {

using tavotest::JpegKind;
namespace fs = std::filesystem;

struct ToolRun {
  int code;  // exit code; -1 when killed by a signal
  std::string out, err;
};

class CamimgBadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(Out());
    good_ = dir_.Write("good.jpg", tavotest::OddJpeg(JpegKind::kBaseline, 320, 240));
  }

  std::string Out() const { return dir_.File("out"); }

  // The tool under `timeout`, so that a read that blocks fails the test
  // instead of stalling it.
  ToolRun Camimg(const std::string& args) {
    const std::string out = dir_.File("stdout"), err = dir_.File("stderr");
    const std::string cmd =
        "timeout -s KILL 120 '" + std::string(CAMIMG_BIN) + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tavotest::ReadAll(out), tavotest::ReadAll(err)};
  }

  // Bad inputs by name; the frame names carry a size for `camimg jpeg`.
  std::vector<std::pair<std::string, std::string>> BadInputs() {
    const std::string real = tavotest::OddJpeg(JpegKind::kRestarts, 320, 240);
    const std::vector<size_t> markers = tavotest::MarkerOffsets(real);
    size_t sos = 0;
    for (size_t at : markers) {
      if (static_cast<uint8_t>(real[at + 1]) == 0xDA) sos = at;
    }
    mkfifo(dir_.File("fifo").c_str(), 0600);
    fs::create_directory(dir_.File("folder"));
    return {
        {"empty", dir_.Write("empty.jpg", "")},
        {"cut in the header", dir_.Write("cut_header.jpg", real.substr(0, sos))},
        {"cut in the data", dir_.Write("cut_data.jpg", real.substr(0, markers[markers.size() / 2 + 6]))},
        {"cut before EOI", dir_.Write("cut_eoi.jpg", real.substr(0, real.size() - 2))},
        {"65535 x 65535 header", dir_.Write("huge.jpg", tavotest::WithSides(real, 65535, 65535))},
        {"65500 x 65500 header", dir_.Write("large.jpg", tavotest::WithSides(real, 65500, 65500))},
        {"CMYK", dir_.Write("cmyk.jpg", tavotest::OddJpeg(JpegKind::kCmyk, 320, 240))},
        {"12-bit", dir_.Write("twelve.jpg", tavotest::AsTwelveBit(real))},
        {"folder", dir_.File("folder")},
        {"FIFO", dir_.File("fifo")},
        {"/dev/zero", "/dev/zero"},
        {"missing", dir_.File("missing.jpg")},
    };
  }

  void ExpectRefused(const std::string& what, const std::string& args) {
    SCOPED_TRACE(what + ": camimg " + args);
    const ToolRun r = Camimg(args);
    EXPECT_TRUE(r.code == 1 || r.code == 2) << "exit " << r.code << "\n" << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_TRUE(fs::is_empty(Out())) << "an output was written";
    fs::remove_all(Out());
    fs::create_directory(Out());
    // The JSON report is an error, not a result.
    const ToolRun j = Camimg("--json " + args);
    EXPECT_EQ(j.code, r.code);
    const nlohmann::json report = nlohmann::json::parse(j.out, nullptr, false);
    if (!report.is_discarded() && !j.out.empty()) {
      EXPECT_TRUE(report.contains("error")) << j.out;
    }
    EXPECT_TRUE(fs::is_empty(Out())) << "an output was written";
  }

  tavotest::TempDir dir_;
  std::string good_;
};

TEST_F(CamimgBadInputTest, JpegReadingSubcommands) {
  const std::string out = "'" + Out() + "'";
  for (const auto& [what, path] : BadInputs()) {
    const std::string in = "'" + path + "'";
    const std::string good = "'" + good_ + "'";
    ExpectRefused(what, "sharpest " + in);
    ExpectRefused(what, "burst " + good + " " + in + " " + good + " --sheet " + out + "/sheet.jpg");
    ExpectRefused(what, "motion " + good + " " + in);
    ExpectRefused(what, "brightness " + in + " --target 128 -o " + out + "/b.jpg");
    ExpectRefused(what, "brightness " + good + " --like " + in + " -o " + out + "/b.jpg");
    ExpectRefused(what, "qr " + in + " --timeout 3000 -o " + out + "/q.jpg");
    ExpectRefused(what, "nv21 " + in + " -o " + out);
  }
}

TEST_F(CamimgBadInputTest, FrameFiles) {
  // Frame names carry the size; the files behind them are too short, or no
  // files at all.
  fs::create_directory(dir_.File("frames"));
  const std::string frames = dir_.File("frames") + "/";
  std::vector<std::pair<std::string, std::string>> inputs = {
      {"empty", dir_.Write("frames/tavo_64x48_empty.yuv", "")},
      {"short", dir_.Write("frames/tavo_64x48_short.yuv", std::string(64 * 48, 'x'))},
  };
  for (const auto& [what, target] : BadInputs()) {
    const std::string link = frames + "tavo_64x48_" + std::to_string(inputs.size()) + ".yuv";
    fs::create_symlink(target, link);
    inputs.push_back({what, link});
  }
  for (const auto& [what, path] : inputs) {
    ExpectRefused(what, "jpeg '" + path + "' -o '" + Out() + "/frame.jpg'");
    ExpectRefused(what, "jpeg --nv12 '" + path + "' -o '" + Out() + "/frame.jpg'");
  }
}

}  // namespace
