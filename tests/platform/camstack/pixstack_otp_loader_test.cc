// The stand-in stack's loader, run as a child process on OTP image files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <temp_dir.h>

#include <cstdlib>
#include <string>

namespace {

struct Result {
  int status;
  std::string out, err;
};

class OtpLoader : public ::testing::Test {
 protected:
  // Runs the loader through the shell and waits for it. `env` goes in front of the command as a
  // variable assignment, and both output files are overwritten by each call. OTP_LOADER_RUNNER is
  // joined directly to the quoted loader path, so a runner command has to end in a space.
  Result Run(const std::string& plugin, const std::string& image, const std::string& env = "") {
    std::string out = dir_.File("out.txt"), err = dir_.File("err.txt");
    std::string cmd = env + " " + OTP_LOADER_RUNNER + "'" + OTP_LOADER_PATH + "' '" + plugin + "' '" + image + "' >'" +
                      out + "' 2>'" + err + "'";
    int rc = std::system(cmd.c_str());
    // -1 cannot be mistaken for an exit code, which is never negative.
    int status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return {status, tavotest::ReadAll(out), tavotest::ReadAll(err)};
  }
  std::string Image(const std::string& name, std::string bytes) { return dir_.Write(name, bytes); }

  // The flag sits at offset 27, after the zero bytes. A six-byte tail makes an image of 27 + 1 + 6
  // + 6 = 40 bytes.
  static std::string Group(char flag, const std::string& tail) {
    return std::string(27, '\0') + flag + tail + std::string(6, '\xEE');
  }

  tavotest::TempDir dir_;
};

TEST_F(OtpLoader, ValidImageGivesCodesItemsAndAfTuning) {
  // The explicit length 6 keeps the final zero byte, at which a string built from the bare literal
  // would stop.
  std::string image = Image("ok.bin", Group('\x01', std::string("\x10\x01\x20\x03\x34\x00", 6)));
  Result r = Run(KORVI_PLUGIN_PATH, image);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "AF valid: 1\n"
            "macro DAC: 800\n"
            "infinity DAC: 272\n"
            "starting DAC: 0\n"
            "calibration items: wbc=0 af=1 lsc=0 dpc=0 pdaf=0\n"
            "AF calibration: initial code 272, range 528\n");
  // The plug-in's log goes to the stand-in log, which writes it to stderr.
  EXPECT_NE(r.err.find("OTP:AF Macro DAC = 800"), std::string::npos) << r.err;
}

TEST_F(OtpLoader, FindsThePluginByFileName) {
  std::string path = KORVI_PLUGIN_PATH;
  // The bare file name has no directory part, so the plug-in's directory is handed to the dynamic
  // linker through LD_LIBRARY_PATH instead.
  std::string libdir = path.substr(0, path.rfind('/'));
  std::string image = Image("ok.bin", Group('\x05', std::string("\x10\x01\x20\x03\x34\x00", 6)));
  Result r = Run("libpixstack_korvi_vx40_eeprom.so", image, "LD_LIBRARY_PATH='" + libdir + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("AF valid: 1\n"), std::string::npos) << r.out;
}

TEST_F(OtpLoader, RejectedImageReportsNoAf) {
  std::string image = Image("bad.bin", Group('\x03', std::string("\x10\x01\x20\x03\x34\x00", 6)));
  Result r = Run(KORVI_PLUGIN_PATH, image);
  // A rejected image is not a load failure: the status stays 0, and the rejection shows as zeros
  // and a missing "AF calibration" line.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "AF valid: 0\n"
            "macro DAC: 0\n"
            "infinity DAC: 0\n"
            "starting DAC: 0\n"
            "calibration items: wbc=0 af=0 lsc=0 dpc=0 pdaf=0\n");
  EXPECT_NE(r.err.find("OTP: AF data is invalid"), std::string::npos) << r.err;
}

TEST_F(OtpLoader, EmptyImageIsReportedByThePluginWithoutLineEnd) {
  Result r = Run(KORVI_PLUGIN_PATH, Image("empty.bin", ""));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("AF valid: 0\n"), std::string::npos);
  const std::string tail = " buffer size 0";
  // Without this check a shorter log would make the subtraction below wrap, and substr would
  // throw.
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
  EXPECT_NE(r.err.find("Buff pointer "), std::string::npos) << r.err;
}

TEST_F(OtpLoader, LoadFailuresExitNonZero) {
  std::string image = Image("ok.bin", Group('\x01', std::string("\x10\x01\x20\x03\x34\x00", 6)));
  // File() only builds the path, so nothing exists under this name.
  EXPECT_EQ(Run(KORVI_PLUGIN_PATH, dir_.File("missing.bin")).status, 1);
  EXPECT_EQ(Run(KORVI_PLUGIN_PATH, dir_.path()).status, 1);  // a directory
  EXPECT_EQ(Run(dir_.File("libpixstack_none_eeprom.so"), image).status, 1);
  // Neither this plug-in nor the one before exists; only the form of the name differs, and it
  // alone turns status 1 into 2.
  EXPECT_EQ(Run(dir_.File("plugin.so"), image).status, 2);
  // The same image loads with the real plug-in, so the image did not cause the two plug-in
  // failures above.
  Result r = Run(KORVI_PLUGIN_PATH, image);
  EXPECT_EQ(r.status, 0);
}

}  // namespace
