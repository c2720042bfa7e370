// Runs the camimg tool as a process through the shell, so that a test can
// redirect its streams, feed its standard input or limit it like a user's shell.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <string>

#include "TavoCamImgSDK.h"
#include "temp_dir.h"

namespace camimgtest {

using nlohmann::json;

struct Result {
  int code;
  std::string out, err;
};

inline std::string Sample(const std::string& name) { return std::string(SAMPLES_DIR) + "/" + name; }
inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

class CamimgTest : public ::testing::Test {
 protected:
  // `shell` runs before the tool in the same shell (ulimit, trap); `input`
  // is a file for its standard input; `stdout_to` replaces the capture.
  Result Camimg(const std::string& args, const std::string& input = "", const std::string& shell = "",
                const std::string& stdout_to = "") {
    const std::string out = dir_.File("stdout"), err = dir_.File("stderr");
    std::string cmd = shell + (shell.empty() ? "" : " ") + Quote(CAMIMG_BIN) + " " + args;
    cmd += " <" + (input.empty() ? std::string("/dev/null") : Quote(input));
    cmd += " >" + (stdout_to.empty() ? Quote(out) : stdout_to) + " 2>" + Quote(err);
    std::remove(out.c_str());
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tavotest::ReadAll(out), tavotest::ReadAll(err)};
  }
  json Json(const std::string& args, int code = 0) {
    Result r = Camimg("--json " + args);
    EXPECT_EQ(r.code, code) << args << "\n" << r.err;
    return json::parse(r.out, nullptr, false);
  }
  static std::string Files(const std::string& stem, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += " " + Quote(Sample(stem + std::to_string(i) + ".jpg"));
    return s;
  }
  static std::string Burst() { return Files("burst_0", 6); }
  static std::string Night() { return Files("night_0", 5); }
  static std::unique_ptr<TavoCamImgSDK::Bitmap> Decode(const std::string& path, eTavoCamImgClrFmt format) {
    TavoCamImgSDK::ImageDecoderJPEG decoder;
    decoder.SetOutputFormat(format);
    TavoCamImgSDK::Bitmap* b = nullptr;
    EXPECT_EQ(decoder.Decode(path.c_str(), &b), 0) << path;
    return std::unique_ptr<TavoCamImgSDK::Bitmap>(b);
  }
  tavotest::TempDir dir_;
};

}  // namespace camimgtest
