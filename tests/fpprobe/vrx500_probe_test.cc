// Runs the built vrx500_test binaries (both selector builds) under the driver
// emulator and compares their output byte for byte and their exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "emu_log.h"
#include "fpprobe_paths.h"
#include "temp_dir.h"

// Starts each built tool as a child process with the emulator preloaded and compares its output,
// exit status and emulator log with what is expected. RunTool builds the child's environment and
// argument list, waits for it to end and collects the results in a ToolRun. Scenarios supplies the
// settings and expected text for the output test, while the other tests look at the logged records
// or at special cases. Each test runs once per entry of kVariants. The environ array declared here
// is the base of the child's environment.
extern char** environ;

namespace {

using fpprobetest::EmuEvent;
using fpprobetest::Le;
using fpprobetest::OfKind;
using Env = std::vector<std::pair<std::string, std::string>>;

struct Variant {
  const char* name;
  const char* path;
  // Expected at byte 16 of the chip-id request; it is the one difference the tests look for
  // between the two builds.
  uint16_t selector;
};

// GoogleTest finds this overload by argument type and prints the name in place of the struct's raw
// bytes.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

const Variant kVariants[] = {{"vrx500_test", FPPROBE_TOOL_SEL10, 10}, {"vrx500_test_sel9", FPPROBE_TOOL_SEL9, 9}};

// A dynamically linked sanitizer runtime must come first in the preload list.
std::string SanitizerRuntime() {
  std::string found;
  // Walks the objects loaded in this test process. A non-zero return from the callback ends the
  // walk at the first match, and without a match the result stays empty.
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        std::string path = info->dlpi_name ? info->dlpi_name : "";
        // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is the base
        // name. With one, "/usr/lib/libasan.so.8" gives "libasan.so.8".
        std::string base = path.substr(path.rfind('/') + 1);
        // rfind with position 0 can match only at the start, so this is a prefix test that accepts
        // version suffixes.
        if (base.rfind("libasan.so", 0) == 0 || base.rfind("libtsan.so", 0) == 0) {
          *static_cast<std::string*>(data) = path;
          return 1;
        }
        return 0;
      },
      &found);
  return found;
}

// The defaults describe a tool that never started: exit code -1, which no real exit status can
// equal, and no descriptor.
struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
  std::vector<EmuEvent> log;
  int fd = -1;  // descriptor the emulator handed out
};

// Standard output goes to a file, or to `stdout_path` (its bytes are then not kept).
ToolRun RunTool(const std::string& tool, const Env& env, const std::vector<std::string>& args = {},
                const std::string& stdout_path = "") {
  tavotest::TempDir dir;
  const std::string out = stdout_path.empty() ? dir.File("out") : stdout_path;
  const std::string err = dir.File("err"), log = dir.File("log");

  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string s(*e);
    // Settings inherited from the caller would change the scenario, and an inherited LD_PRELOAD
    // would compete with the one built below.
    if (s.rfind("VRX500_EMU_", 0) == 0 || s.rfind("LD_PRELOAD=", 0) == 0) continue;
    vars.push_back(s);
  }
  std::string preload = SanitizerRuntime();
  // With a sanitizer the value is the runtime, a colon and then the emulator library; without one
  // it is the library alone.
  preload = "LD_PRELOAD=" + (preload.empty() ? "" : preload + ":") + VRX500EMU_LIB;
  std::vector<std::string> argv_s;
  for (const char* const* r = kTargetRunner; *r != nullptr; ++r) argv_s.push_back(*r);
  // Without a runner the tool is started directly and takes the preload from its own environment.
  if (argv_s.empty()) {
    vars.push_back(preload);
  } else {
    // The preload is for the emulated program, not for the runner itself.
    const std::string base = argv_s[0].substr(argv_s[0].rfind('/') + 1);
    // The -E option of qemu user mode sets a variable for the emulated program only. It must come
    // before the tool's path, which is appended later.
    if (base.rfind("qemu-", 0) == 0) argv_s.insert(argv_s.end(), {"-E", preload});
  }
  vars.push_back("VRX500_EMU_LOG=" + log);
  for (const auto& kv : env) vars.push_back(kv.first + "=" + kv.second);

  std::vector<char*> envp;
  // Pointers are taken only once vars is complete, because a later push_back could move the
  // strings and leave them dangling. The same holds for argv_s and argv below. Both arrays must
  // end with a null pointer.
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  argv_s.push_back(tool);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child opens these files as its descriptors 1 and 2 before the program starts, so this
  // process keeps its own output.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ToolRun r;
  // Returns an error number directly instead of setting errno, so rc is compared with 0.
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  EXPECT_EQ(0, rc) << "cannot start " << argv[0];
  if (rc != 0) return r;
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  // A child ended by a signal has no exit status and is reported as -1, besides failing the
  // expectation above.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A caller's path may be a device: reading /dev/full back would yield zeros without end.
  if (stdout_path.empty()) r.out = tavotest::ReadAll(out);
  r.err = tavotest::ReadAll(err);
  r.log = fpprobetest::ReadEmuLog(log);
  auto opens = OfKind(r.log, "open");
  // A failed open is logged without an fd field, so fd stays -1 and callers can tell that no
  // device was opened.
  if (!opens.empty() && opens[0].Has("fd")) r.fd = static_cast<int>(opens[0].Num("fd"));
  return r;
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. With "{fd}" and "5", "fd: {fd}" becomes "fd: 5". The pattern must not be empty,
// as an empty one would match forever.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

struct Scenario {
  const char* name;
  Env env;
  std::string expected;  // "{fd}" stands for the driver descriptor
  int exit_code;
  std::vector<std::string> args;
};

// The tool prints hex in lower case, so the 0x3C set in kGiven is expected as 0x3c.
const char kSuccess[] =
    "TVF version 1.0.12.200\n"
    "VRX500 Chip ID: 0x3c\n"
    "VRX500 Chip SN: 0x7f\n";

// Shared by both scenarios with a refused start. The commands are still sent and both are refused,
// so neither a version nor chip values appear. The status is 0 because the refusal wrote nothing
// into the response.
const char kCommandsRefusedNoHandle[] =
    "send_command_to_tz: ioctl err -1 with fd: {fd}\n"
    "open_framework: error sending open_framework command: status = 0\n"
    "Failed to open framework: -1\n"
    "send_command_to_tz: ioctl err -1 with fd: {fd}\n"
    "get_chip_id: error sending open_framework command: status = 0\n"
    "Failed to get chip id: -1\n";

const Env kGiven = {
    {"VRX500_EMU_VERSION", "1.0.12.200"}, {"VRX500_EMU_CHIP_ID", "0x3C"}, {"VRX500_EMU_CHIP_SN", "0x7F"}};

// Adds settings to the usual version and chip values. The scenarios pass only names that kGiven
// lacks, so no variable is set twice.
Env With(Env extra) {
  Env e = kGiven;
  e.insert(e.end(), extra.begin(), extra.end());
  return e;
}

// Only a missing device changes the exit code, to 255; every other scenario expects 0, even when
// the start, a command or the shutdown fails. A refused command is reported as -1 whatever the
// driver returned, while a status from the app itself, such as 5 or 3, is printed as it is. A
// failed open-framework does not stop the chip-id request.
std::vector<Scenario> Scenarios() {
  return {
      {"success", kGiven, kSuccess, 0, {}},
      {"arguments ignored", kGiven, kSuccess, 0, {"--help", "x"}},
      {"wide values",
       {{"VRX500_EMU_VERSION", "255.254.0.9"}, {"VRX500_EMU_CHIP_ID", "0xdeadbeef"}, {"VRX500_EMU_CHIP_SN", "0xffff"}},
       "TVF version 255.254.0.9\nVRX500 Chip ID: 0xdeadbeef\nVRX500 Chip SN: 0xffff\n",
       0,
       {}},
      {"no device", With({{"VRX500_EMU_NODEV", "1"}}), "error opening vrx500 driver\n", 255, {}},
      {"start refused, handle left 0",
       With({{"VRX500_EMU_START_RC", "-1"}}),
       std::string("tzc_start_app: Loading app [fingerpr] failed\n"
                   "Failed to start TZ app: fingerpr (error=-1)\n") +
           kCommandsRefusedNoHandle + "tzc_shutdown_app: Cannot shutdown as the handle is NULL\n",
       0,
       {}},
      {"start refused, handle stored",
       With({{"VRX500_EMU_START_RC", "-1"}, {"VRX500_EMU_START_STORE", "1"}}),
       std::string("tzc_start_app: Loading app [fingerpr] failed\n"
                   "Failed to start TZ app: fingerpr (error=-1)\n") +
           kCommandsRefusedNoHandle +
           "tzc_shutdown_app: Failed with ret = -1\n"
           "Failed to stop TZ app: fingerpr (error=-1)\n",
       0,
       {}},
      {"open-framework status 5",
       With({{"VRX500_EMU_FW_STATUS", "5"}}),
       "Failed to open framework: 5\nVRX500 Chip ID: 0x3c\nVRX500 Chip SN: 0x7f\n",
       0,
       {}},
      {"open-framework refused",
       With({{"VRX500_EMU_REFUSE_CMD", "100"}}),
       "send_command_to_tz: ioctl err -1 with fd: {fd}\n"
       "open_framework: error sending open_framework command: status = 0\n"
       "Failed to open framework: -1\n"
       "VRX500 Chip ID: 0x3c\nVRX500 Chip SN: 0x7f\n",
       0,
       {}},
      {"open-framework refused after writing a status",
       With({{"VRX500_EMU_REFUSE_CMD", "100"}, {"VRX500_EMU_REFUSE_STATUS", "-7"}}),
       "send_command_to_tz: ioctl err -1 with fd: {fd}\n"
       "open_framework: error sending open_framework command: status = -7\n"
       "Failed to open framework: -1\n"
       "VRX500 Chip ID: 0x3c\nVRX500 Chip SN: 0x7f\n",
       0,
       {}},
      {"chip-id refused",
       With({{"VRX500_EMU_REFUSE_CMD", "119"}}),
       "TVF version 1.0.12.200\n"
       "send_command_to_tz: ioctl err -1 with fd: {fd}\n"
       "get_chip_id: error sending open_framework command: status = 0\n"
       "Failed to get chip id: -1\n",
       0,
       {}},
      {"chip-id refused with a positive result",
       With({{"VRX500_EMU_REFUSE_CMD", "119"}, {"VRX500_EMU_REFUSE_RC", "7"}, {"VRX500_EMU_REFUSE_STATUS", "9"}}),
       "TVF version 1.0.12.200\n"
       "send_command_to_tz: ioctl err 7 with fd: {fd}\n"
       "get_chip_id: error sending open_framework command: status = 9\n"
       "Failed to get chip id: -1\n",
       0,
       {}},
      {"chip-id status 3",
       With({{"VRX500_EMU_CHIP_STATUS", "3"}}),
       "TVF version 1.0.12.200\nFailed to get chip id: 3\n",
       0,
       {}},
      {"shutdown refused",
       With({{"VRX500_EMU_SHUTDOWN_RC", "-1"}}),
       std::string(kSuccess) + "tzc_shutdown_app: Failed with ret = -1\n"
                               "Failed to stop TZ app: fingerpr (error=-1)\n",
       0,
       {}},
  };
}

class Vrx500ProbeTest : public ::testing::TestWithParam<Variant> {};

TEST_P(Vrx500ProbeTest, OutputAndExitStatus) {
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    ToolRun r = RunTool(GetParam().path, s.env, s.args);
    EXPECT_EQ(s.exit_code, r.exit_code);
    // The descriptor number is known only after the run, so it is filled in from the log. Without
    // a device r.fd is -1, but that scenario's text has no placeholder.
    EXPECT_EQ(Replace(s.expected, "{fd}", std::to_string(r.fd)), r.out);
    EXPECT_EQ("", r.err) << "everything goes to stdout";
    // A run that never got a descriptor has nothing to close.
    if (r.fd >= 0) {
      auto closes = OfKind(r.log, "close");
      ASSERT_EQ(1u, closes.size()) << "the descriptor is closed at the end of every run";
      EXPECT_EQ(r.fd, closes[0].Num("fd"));
    }
  }
}

// Checks the bytes the tool hands to the driver in one successful session, using a handle whose
// eight bytes all differ.
TEST_P(Vrx500ProbeTest, RecordsAndCommandBuffers) {
  ToolRun r = RunTool(GetParam().path, {{"VRX500_EMU_HANDLE", "0x1122334455667788"}});
  ASSERT_EQ(0, r.exit_code);
  std::vector<std::string> kinds;
  for (const auto& e : r.log) {
    kinds.push_back(e.kind);
    // The message is evaluated only when the expectation fails, so at() is not called for events
    // that lack the key.
    EXPECT_FALSE(e.Has("reject")) << e.kind << " rejected: " << e.fields.at("reject");
  }
  // The fixed order also makes the indexes 1 to 4 used below valid, which is why this is an
  // ASSERT. The extra parentheses keep the commas in the braces from splitting the macro's
  // arguments.
  ASSERT_EQ((std::vector<std::string>{"open", "start", "cmd", "cmd", "shutdown", "close"}), kinds);

  const auto& start = r.log[1].rec;
  ASSERT_EQ(48u, start.size());
  // An address inside the child process, so its value can't be predicted. It can only be checked
  // for being non-zero and for matching the shutdown record.
  const uint64_t slot = Le(start, 0, 8);
  EXPECT_NE(0u, slot);
  std::vector<uint8_t> name(32, 0);
  std::copy_n("fingerpr", 8, name.begin());
  EXPECT_EQ(name, std::vector<uint8_t>(start.begin() + 8, start.begin() + 40));
  EXPECT_EQ(0x40000u, Le(start, 40, 4));
  EXPECT_EQ(1u, Le(start, 44, 1));
  EXPECT_EQ(0u, Le(start, 45, 3));

  // Open-framework: id 100, then zeros; response area of 140.
  const EmuEvent& fw = r.log[2];
  ASSERT_EQ(40u, fw.rec.size());
  EXPECT_EQ(0x1122334455667788u, Le(fw.rec, 0, 8));
  EXPECT_EQ(1032u, Le(fw.rec, 16, 4));
  EXPECT_EQ(140u, Le(fw.rec, 32, 4));
  // The id is a little-endian number in the first four bytes, so 100 is one byte followed by
  // zeros.
  std::vector<uint8_t> fw_req(1032, 0);
  fw_req[0] = 100;
  EXPECT_EQ(fw_req, fw.req);

  // Chip id: 119, 1, 4, 12, the build's selector, ten zeros; response area of 20.
  const EmuEvent& chip = r.log[3];
  ASSERT_EQ(40u, chip.rec.size());
  EXPECT_EQ(0x1122334455667788u, Le(chip.rec, 0, 8));
  EXPECT_EQ(28u, Le(chip.rec, 16, 4));
  EXPECT_EQ(20u, Le(chip.rec, 32, 4));
  std::vector<uint8_t> chip_req(28, 0);
  chip_req[0] = 119;
  chip_req[4] = 1;
  chip_req[8] = 4;
  chip_req[12] = 12;
  // Either 10 or 9, so the low byte holds the whole value and byte 17 stays zero.
  chip_req[16] = static_cast<uint8_t>(GetParam().selector);
  EXPECT_EQ(chip_req, chip.req);

  const auto& stop = r.log[4].rec;
  ASSERT_EQ(48u, stop.size());
  EXPECT_EQ(slot, Le(stop, 0, 8)) << "shutdown names the same handle variable";
  EXPECT_EQ(std::vector<uint8_t>(40, 0), std::vector<uint8_t>(stop.begin() + 8, stop.end()));
}

TEST_P(Vrx500ProbeTest, FailedStartSendsCommandsWithHandleZero) {
  ToolRun r = RunTool(GetParam().path, {{"VRX500_EMU_START_RC", "-1"}});
  EXPECT_EQ(0, r.exit_code);
  auto cmds = OfKind(r.log, "cmd");
  // Open-framework and chip-id are both sent even though the app did not start.
  ASSERT_EQ(2u, cmds.size());
  for (const auto& c : cmds) EXPECT_EQ(0u, Le(c.rec, 0, 8));
  // With a zero handle the channel prints a message and returns before it reaches the driver.
  EXPECT_TRUE(OfKind(r.log, "shutdown").empty());
}

TEST_P(Vrx500ProbeTest, NoDeviceSendsNothing) {
  ToolRun r = RunTool(GetParam().path, {{"VRX500_EMU_NODEV", "1"}});
  EXPECT_EQ(255, r.exit_code);
  // The emulator logs the failed open as well, so the log has exactly one event, and it has no
  // descriptor.
  ASSERT_EQ(1u, r.log.size());
  EXPECT_EQ("open", r.log[0].kind);
  EXPECT_FALSE(r.log[0].Has("fd"));
}

// Output that cannot be delivered is a failed run; every run whose output
// was delivered keeps its status (above).
TEST_P(Vrx500ProbeTest, StandardOutputThatCannotBeWrittenFailsTheRun) {
  // Every write to /dev/full fails with "no space left on device". Buffered output may hit that
  // error only when it is flushed, so the tool has to check for it at the end too.
  ToolRun r = RunTool(GetParam().path, kGiven, {}, "/dev/full");
  EXPECT_NE(0, r.exit_code);
  EXPECT_NE(std::string::npos, r.err.find("standard output")) << r.err;
  EXPECT_EQ(1u, OfKind(r.log, "close").size()) << "the run itself went through";

  // A run that already fails for lack of a device keeps its status of 255 when its message can't
  // be written either.
  r = RunTool(GetParam().path, {{"VRX500_EMU_NODEV", "1"}}, {}, "/dev/full");
  EXPECT_EQ(255, r.exit_code);
}

// The variant's name becomes part of the test name, so it may contain only letters, digits and
// underscores, and must be unique.
INSTANTIATE_TEST_SUITE_P(Builds, Vrx500ProbeTest, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

}  // namespace
