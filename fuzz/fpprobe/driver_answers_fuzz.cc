// Runs the probe sequence in-process against the emulated driver in scripted
// mode: results, stored handles and response bytes all come from the input.
// The emulator aborts on any malformed record; here we check what the run
// itself must guarantee whatever the driver says.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vrx500_probe.h"
#include "vrx500emu.h"

namespace {

const char* const kLineStarts[] = {
    "error opening vrx500 driver",
    "tzc_start_app: Loading app [fingerpr] failed",
    "Failed to start TZ app: fingerpr (error=",
    "send_command_to_tz: ioctl err ",
    "open_framework: error sending open_framework command: status = ",
    "get_chip_id: error sending open_framework command: status = ",
    "Failed to open framework: ",
    "TVF version ",
    "Failed to get chip id: ",
    "VRX500 Chip ID: 0x",
    "VRX500 Chip SN: 0x",
    "tzc_shutdown_app: Cannot shutdown as the handle is NULL",
    "tzc_shutdown_app: Failed with ret = ",
    "Failed to stop TZ app: fingerpr (error=",
};

void Fail(const char* why, const std::string& out) {
  std::fprintf(stderr, "fpprobe fuzz: %s\n--- output ---\n%s", why, out.c_str());
  std::abort();
}

// Runs the probe with stdout going into a pipe; returns its exit value.
int RunCaptured(std::string* out) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  std::fflush(stdout);
  int saved = dup(1);
  dup2(fds[1], 1);
  close(fds[1]);
  int rc = run_probe();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
  close(fds[0]);
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vrx500emu_script(data, size);
  std::string out;
  int rc = RunCaptured(&out);
  vrx500emu_script(nullptr, 0);

  const bool nodev = size > 0 && data[0] == 0xEE;
  if (rc != (nodev ? -1 : 0)) Fail("wrong exit value", out);
  if (vrx500emu_open_count() != 0) Fail("driver left open", out);
  if (nodev && out != "error opening vrx500 driver\n") Fail("output after a failed open", out);
  if (out.empty() || out.back() != '\n') Fail("unterminated output", out);
  size_t lines = 0;
  for (size_t pos = 0; pos < out.size(); ++lines) {
    size_t end = out.find('\n', pos);
    std::string line = out.substr(pos, end - pos);
    bool known = false;
    for (const char* start : kLineStarts) known = known || line.rfind(start, 0) == 0;
    if (!known) Fail("unexpected line", out);
    pos = end + 1;
  }
  if (lines > 10) Fail("too many lines", out);
  return 0;
}
