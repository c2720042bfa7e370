#include "ZxingRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "CodeSet.h"

extern char** environ;

namespace codeset {

namespace {

// CODESET_ZXING in the environment, else the helper this build made.
std::string HelperPath() {
  const char* env = std::getenv("CODESET_ZXING");
  if (env && *env) return env;
#ifdef CODESET_ZXING_HELPER
  return CODESET_ZXING_HELPER;
#else
  return "";
#endif
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// "NAME\tHEX\tx0\ty0...x3\ty3" lines; a malformed line is left out.
void Parse(const std::string& text, std::vector<Read>& out) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ls(line);
    std::string field;
    while (std::getline(ls, field, '\t')) f.push_back(field);
    Read r;
    if (f.size() != 10 || !Unhex(f[1], r.payload)) continue;
    r.symbology = f[0];
    for (int i = 0; i < 8; ++i) r.quad[i] = std::atof(f[2 + i].c_str());
    r.placed = true;
    out.push_back(r);
  }
}

}  // namespace

bool HaveZxing() {
  const std::string path = HelperPath();
  return !path.empty() && access(path.c_str(), X_OK) == 0;
}

ZxingOutcome ZxingRead(const std::string& path, double limit_s, std::vector<Read>& out, double& cpu_ms) {
  out.clear();
  cpu_ms = 0;
  const std::string helper = HelperPath();
  int fds[2];
  if (helper.empty() || pipe(fds) != 0) return ZxingOutcome::Failed;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  // An assertion's message would only interleave with the score.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char> a0(helper.begin(), helper.end()), a1(path.begin(), path.end());
  a0.push_back(0), a1.push_back(0);
  char* argv[] = {a0.data(), a1.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return ZxingOutcome::Failed;
  }
  std::string text;
  bool timed_out = false;
  const double deadline = Now() + limit_s;
  for (;;) {
    const double left = deadline - Now();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left * 1000) + 1);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of output: the child has finished or closed it
    if (text.size() < (1u << 20)) text.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  rusage use{};
  // Its output closed, the child is exiting; one that lingers is killed at the deadline all the same.
  pid_t done = 0;
  while (!timed_out && (done = wait4(pid, &status, WNOHANG, &use)) == 0) {
    if (Now() >= deadline) {
      timed_out = true;
      break;
    }
    usleep(2000);
  }
  if (timed_out) {
    kill(pid, SIGKILL);
    while (wait4(pid, &status, 0, &use) < 0 && errno == EINTR) {
    }
  } else if (done < 0) {
    return ZxingOutcome::Failed;
  }
  cpu_ms = (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
  if (timed_out) return ZxingOutcome::TimedOut;
  if (WIFSIGNALED(status)) return ZxingOutcome::Aborted;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ZxingOutcome::Failed;
  Parse(text, out);
  return ZxingOutcome::Read;
}

}  // namespace codeset
