// The secure-app channel against the driver emulator, linked into this test.
#include "tz_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "emu_log.h"
#include "temp_dir.h"
#include "vrx500emu.h"

namespace {

using fpprobetest::EmuEvent;
using fpprobetest::Le;
using fpprobetest::OfKind;

// Calls the channel's start, command and shutdown functions in this process and checks their
// results, the exact text they print and the records the emulator logged. The fixture clears these
// variables before and after each test and points the log into a temporary directory. A test must
// set its scenario variables before OpenDevice, so loops that change the scenario close the device
// and open it again. The log grows through a test, so checks inside loops look at the last event
// or compare counts.
const char* const kEmuVars[] = {"VRX500_EMU_NODEV",         "VRX500_EMU_HANDLE",      "VRX500_EMU_START_RC",
                                "VRX500_EMU_START_STORE",   "VRX500_EMU_REFUSE_CMD",  "VRX500_EMU_REFUSE_RC",
                                "VRX500_EMU_REFUSE_STATUS", "VRX500_EMU_SHUTDOWN_RC", "VRX500_EMU_LOG"};

// Redirects stdout (the descriptor, so printf output is caught) into a file.
class StdoutCapture {
 public:
  explicit StdoutCapture(std::string path) : path_(std::move(path)) {
    // Text already buffered must go to the old stdout, or it would show up in the captured file.
    std::fflush(stdout);
    saved_ = dup(1);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    ::close(fd);
  }
  ~StdoutCapture() { Finish(); }
  // Flushing has to come before descriptor 1 is restored, or buffered output would miss the file.
  // Setting saved_ to -1 makes a second call, such as the one from the destructor, skip the
  // restore and just read the file again. The destructor covers tests that leave early through a
  // failed ASSERT.
  std::string Finish() {
    if (saved_ >= 0) {
      std::fflush(stdout);
      dup2(saved_, 1);
      ::close(saved_);
      saved_ = -1;
    }
    return tavotest::ReadAll(path_);
  }

 private:
  std::string path_;
  int saved_ = -1;
};

class TzChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kEmuVars) unsetenv(v);
    setenv("VRX500_EMU_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    for (const char* v : kEmuVars) unsetenv(v);
  }
  // The emulator takes its scenario from the environment at open.
  void OpenDevice() {
    fd_ = ::open("/dev/vrx500", O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  void StartApp() {
    OpenDevice();
    ASSERT_EQ(0, tzc_start_app(&handle_, fd_, "fingerpr", 0x40000));
    ASSERT_NE(0u, handle_);
  }
  std::vector<EmuEvent> Log() const { return fpprobetest::ReadEmuLog(log_); }
  std::string OutFile() const { return dir_.File("stdout"); }

  tavotest::TempDir dir_;
  // Initialised from dir_, so dir_ must stay declared above it.
  std::string log_ = dir_.File("emu.log");
  int fd_ = -1;
  uint64_t handle_ = 0;
};

// Lengths from 4 to 262080 are sent; 3 and 262081 are the nearest refused ones. A refused length
// returns -1, prints nothing and leaves the number of logged commands unchanged.
TEST_F(TzChannelTest, RequestLengthBounds) {
  StartApp();
  std::vector<uint8_t> req(MAX_REQUEST_LEN + 1, 0);
  req[0] = 100;  // open-framework, so the app answers
  std::vector<uint8_t> rsp(140);
  struct Case {
    uint32_t len;
    bool sent;
  } cases[] = {{0, false}, {3, false}, {4, true}, {28, true}, {262080, true}, {262081, false}, {0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.len);
    size_t before = OfKind(Log(), "cmd").size();
    StdoutCapture cap(OutFile());
    int r = send_command_to_tz(handle_, fd_, req.data(), c.len, rsp.data(), rsp.size());
    EXPECT_EQ("", cap.Finish());
    auto cmds = OfKind(Log(), "cmd");
    if (c.sent) {
      EXPECT_EQ(0, r);
      ASSERT_EQ(before + 1, cmds.size());
      EXPECT_EQ(0, cmds.back().Num("rc"));
      EXPECT_FALSE(cmds.back().Has("reject"));
      // Bytes 16 to 19 of a command record hold the request length.
      EXPECT_EQ(c.len, Le(cmds.back().rec, 16, 4));
    } else {
      EXPECT_EQ(-1, r);
      EXPECT_EQ(before, cmds.size()) << "no request may reach the driver";
    }
  }
}

// Start and shutdown records carry the address of the handle variable, while a command record
// carries the handle's value. The test runs one full session and then checks the three records
// field by field.
TEST_F(TzChannelTest, RecordsCarrySlotAddressAndHandleValue) {
  // Eight different bytes, so a handle cut to 32 bits or with swapped bytes would not match.
  setenv("VRX500_EMU_HANDLE", "0x1122334455667788", 1);
  StdoutCapture cap(OutFile());
  OpenDevice();
  ASSERT_EQ(0, tzc_start_app(&handle_, fd_, "fingerpr", 0x40000));
  EXPECT_EQ(0x1122334455667788u, handle_);

  std::vector<uint8_t> req(1032, 0);
  req[0] = 100;
  // Filled with 0xEE so that a zero status can only come from an answer written into the buffer.
  std::vector<uint8_t> rsp(140, 0xEE);
  ASSERT_EQ(0, send_command_to_tz(handle_, fd_, req.data(), req.size(), rsp.data(), rsp.size()));
  EXPECT_EQ(0, Le(std::vector<uint8_t>(rsp.begin(), rsp.begin() + 4), 0, 4));  // app status
  EXPECT_EQ(1, rsp[4]);
  EXPECT_EQ(200, rsp[7]);

  ASSERT_EQ(0, tzc_shutdown_app(&handle_, fd_));
  EXPECT_EQ(0x1122334455667788u, handle_) << "the channel never writes the handle variable";
  EXPECT_EQ("", cap.Finish());

  const auto log = Log();
  const uint64_t slot = reinterpret_cast<uintptr_t>(&handle_);
  auto starts = OfKind(log, "start");
  ASSERT_EQ(1u, starts.size());
  const auto& s = starts[0].rec;
  ASSERT_EQ(48u, s.size());
  EXPECT_EQ(slot, Le(s, 0, 8));
  // The name field takes bytes 8 to 39, padded with zeros after the 8 characters of the name.
  std::vector<uint8_t> name(s.begin() + 8, s.begin() + 40);
  std::vector<uint8_t> want_name(32, 0);
  std::copy_n("fingerpr", 8, want_name.begin());
  EXPECT_EQ(want_name, name);
  EXPECT_EQ(0x40000u, Le(s, 40, 4));
  EXPECT_EQ(1u, Le(s, 44, 1));
  EXPECT_EQ(0u, Le(s, 45, 3));

  auto cmds = OfKind(log, "cmd");
  ASSERT_EQ(1u, cmds.size());
  const auto& c = cmds[0].rec;
  ASSERT_EQ(40u, c.size());
  EXPECT_EQ(0x1122334455667788u, Le(c, 0, 8));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(req.data()), Le(c, 8, 8));
  EXPECT_EQ(1032u, Le(c, 16, 4));
  // The response address starts at 24, not 20, which keeps the 8-byte field aligned. Bytes 20 to
  // 23 are not checked here.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(rsp.data()), Le(c, 24, 8));
  EXPECT_EQ(140u, Le(c, 32, 4));
  EXPECT_EQ(req, cmds[0].req);

  auto stops = OfKind(log, "shutdown");
  ASSERT_EQ(1u, stops.size());
  ASSERT_EQ(48u, stops[0].rec.size());
  EXPECT_EQ(slot, Le(stops[0].rec, 0, 8));
  // Apart from the address, a shutdown record is all zeros.
  EXPECT_EQ(std::vector<uint8_t>(40, 0), std::vector<uint8_t>(stops[0].rec.begin() + 8, stops[0].rec.end()));
}

// The 32-byte name field keeps at most 31 characters and a terminating zero. A length of 31 fits
// whole, while 32 and 40 are both cut to 31; the printed message still has the full name.
TEST_F(TzChannelTest, LongNameIsCutInRecordButPrintedWhole) {
  OpenDevice();
  const std::string full = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";  // 40 characters
  for (size_t len : {31u, 32u, 40u}) {
    SCOPED_TRACE(len);
    const std::string name = full.substr(0, len);
    StdoutCapture cap(OutFile());
    // The emulated driver knows no such app and refuses it.
    EXPECT_EQ(-1, tzc_start_app(&handle_, fd_, name.c_str(), 0x40000));
    EXPECT_EQ("tzc_start_app: Loading app [" + name + "] failed\n", cap.Finish());
    EXPECT_EQ(0u, handle_);
    auto starts = OfKind(Log(), "start");
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ("unknown_app", starts.back().fields["reject"]);
    const auto& rec = starts.back().rec;
    ASSERT_EQ(48u, rec.size());
    std::vector<uint8_t> want(32, 0);
    std::copy_n(name.begin(), std::min<size_t>(len, 31), want.begin());
    EXPECT_EQ(want, std::vector<uint8_t>(rec.begin() + 8, rec.begin() + 40));
  }
}

// The driver's result is passed on unchanged, whether negative or positive, and the handle stays
// 0.
TEST_F(TzChannelTest, RefusedStartReturnsDriverResult) {
  for (const char* rc : {"-1", "5"}) {
    SCOPED_TRACE(rc);
    setenv("VRX500_EMU_START_RC", rc, 1);
    OpenDevice();
    StdoutCapture cap(OutFile());
    EXPECT_EQ(std::atoi(rc), tzc_start_app(&handle_, fd_, "fingerpr", 0x40000));
    EXPECT_EQ("tzc_start_app: Loading app [fingerpr] failed\n", cap.Finish());
    EXPECT_EQ(0u, handle_);
    ::close(fd_);
    // Keeps TearDown from closing the same descriptor number a second time.
    fd_ = -1;
  }
}

TEST_F(TzChannelTest, ShutdownWithoutHandleSendsNothing) {
  OpenDevice();
  // A null pointer and a pointer to a zero handle are treated alike: result 0, one message and no
  // record sent.
  for (uint64_t* slot : {&handle_, static_cast<uint64_t*>(nullptr)}) {
    StdoutCapture cap(OutFile());
    EXPECT_EQ(0, tzc_shutdown_app(slot, fd_));
    EXPECT_EQ("tzc_shutdown_app: Cannot shutdown as the handle is NULL\n", cap.Finish());
  }
  EXPECT_TRUE(OfKind(Log(), "shutdown").empty());
}

TEST_F(TzChannelTest, RefusedShutdownReturnsDriverResult) {
  for (const char* rc : {"-1", "3"}) {
    SCOPED_TRACE(rc);
    setenv("VRX500_EMU_SHUTDOWN_RC", rc, 1);
    // The channel leaves the old handle in place after a shutdown, so it is reset here. Otherwise
    // the non-zero check in StartApp would pass in the second round without a new handle.
    handle_ = 0;
    StartApp();
    StdoutCapture cap(OutFile());
    EXPECT_EQ(std::atoi(rc), tzc_shutdown_app(&handle_, fd_));
    EXPECT_EQ(std::string("tzc_shutdown_app: Failed with ret = ") + rc + "\n", cap.Finish());
    ::close(fd_);
    fd_ = -1;
  }
}

// Unlike start and shutdown, a refused command returns -1 for either driver result; the result
// itself, -1 or 7, appears only in the printed line.
TEST_F(TzChannelTest, RefusedCommandPrintsResultAndDescriptor) {
  setenv("VRX500_EMU_REFUSE_CMD", "119", 1);
  for (const char* rc : {"-1", "7"}) {
    SCOPED_TRACE(rc);
    setenv("VRX500_EMU_REFUSE_RC", rc, 1);
    handle_ = 0;
    StartApp();
    std::vector<uint8_t> req(28, 0);
    // Matches VRX500_EMU_REFUSE_CMD, so the emulator refuses this command.
    req[0] = 119;
    std::vector<uint8_t> rsp(20, 0);
    StdoutCapture cap(OutFile());
    EXPECT_EQ(-1, send_command_to_tz(handle_, fd_, req.data(), req.size(), rsp.data(), rsp.size()));
    EXPECT_EQ(std::string("send_command_to_tz: ioctl err ") + rc + " with fd: " + std::to_string(fd_) + "\n",
              cap.Finish());
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace
