/*
 * Checks where a line given to the Android log calls ends up: on stderr by default, nowhere while
 * stderr output is off, or in an installed sink. StderrToFile redirects descriptor 2 to a file and
 * reads it back, while LogCapture holds the sink for as long as it lives. Both change state of the
 * whole process, so each test keeps them in a scope and the order in which they end matters.
 */
#include <android/log.h>
#include <gtest/gtest.h>
#include <liblog_capture.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "temp_dir.h"

namespace {

// Sends file descriptor 2 to a file while alive; Text() gives what was written.
class StderrToFile {
 public:
  // Flushes first so that text already buffered goes to the old target, then keeps a duplicate of
  // descriptor 2 for Restore(). The directory of `path` must exist, as the opened file is used
  // unchecked.
  explicit StderrToFile(const std::string& path) : path_(path) {
    std::fflush(stderr);
    saved_ = dup(2);
    FILE* f = std::fopen(path.c_str(), "wb");
    dup2(fileno(f), 2);
    // Closes only the descriptor that fopen made; descriptor 2 is a duplicate and keeps the file
    // open.
    std::fclose(f);
  }
  ~StderrToFile() { Restore(); }
  // Ends the redirection before reading, so anything logged after the first call is not in the
  // file.
  std::string Text() {
    Restore();
    return tavotest::ReadAll(path_);
  }

 private:
  // Reached from both Text() and the destructor; saved_ = -1 turns the second call into a no-op.
  // The flush has to come before dup2, or buffered text would miss the file.
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

struct PrioCase {
  int prio;
  const char* line;
};
// gtest would otherwise print the padding bytes of the struct.
void PrintTo(const PrioCase& c, std::ostream* os) { *os << "priority " << c.prio; }

class DefaultSinkTest : public ::testing::TestWithParam<PrioCase> {};

TEST_P(DefaultSinkTest, WritesOneLogcatLikeLine) {
  tavotest::TempDir dir;
  StderrToFile err(dir.File("stderr"));
  __android_log_print(GetParam().prio, "tag", "message %d", 42);
  EXPECT_EQ(err.Text(), GetParam().line);
}

// Besides ANDROID_LOG_UNKNOWN, the values -1 and 99 lie outside the named priorities and must also
// give "?".
INSTANTIATE_TEST_SUITE_P(Priorities, DefaultSinkTest,
                         ::testing::Values(PrioCase{ANDROID_LOG_VERBOSE, "V/tag: message 42\n"},
                                           PrioCase{ANDROID_LOG_DEBUG, "D/tag: message 42\n"},
                                           PrioCase{ANDROID_LOG_INFO, "I/tag: message 42\n"},
                                           PrioCase{ANDROID_LOG_WARN, "W/tag: message 42\n"},
                                           PrioCase{ANDROID_LOG_ERROR, "E/tag: message 42\n"},
                                           PrioCase{ANDROID_LOG_FATAL, "F/tag: message 42\n"},
                                           PrioCase{ANDROID_LOG_SILENT, "S/tag: message 42\n"},
                                           PrioCase{ANDROID_LOG_UNKNOWN, "?/tag: message 42\n"},
                                           PrioCase{-1, "?/tag: message 42\n"}, PrioCase{99, "?/tag: message 42\n"}));

TEST(LogStandInTest, NullTagAndLongMessageOnStderr) {
  tavotest::TempDir dir;
  StderrToFile err(dir.File("stderr"));
  // Long enough to show a cut: all 5000 characters must come out, followed by one line end.
  const std::string long_text(5000, 'z');
  __android_log_print(ANDROID_LOG_INFO, nullptr, "%s", "x");
  __android_log_print(ANDROID_LOG_INFO, "t", "%s", long_text.c_str());
  EXPECT_EQ(err.Text(), "I/: x\nI/t: " + long_text + "\n");
}

TEST(LogStandInTest, StderrCanBeSilenced) {
  tavotest::TempDir dir;
  StderrToFile err(dir.File("stderr"));
  liblog_set_stderr_enabled(0);
  __android_log_print(ANDROID_LOG_INFO, "t", "dropped");
  // Switched on again before the test ends, since later tests in this process also read stderr.
  liblog_set_stderr_enabled(1);
  __android_log_print(ANDROID_LOG_INFO, "t", "kept");
  EXPECT_EQ(err.Text(), "I/t: kept\n");
}

// __android_log_vprint takes a va_list, which only a variadic function can make from plain
// arguments.
int VPrint(int prio, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return n;
}

TEST(LogStandInTest, SinkTakesPriorityTagAndFormattedText) {
  tavotest::TempDir dir;
  StderrToFile err(dir.File("stderr"));
  const std::string long_text(2000, 'q');
  {
    // The inner block ends the capture: its destructor removes the sink before "back" is logged.
    tavotest::LogCapture cap;
    // The return value is the length of the formatted text alone: "n=5" gives 3, without the tag.
    EXPECT_EQ(__android_log_print(ANDROID_LOG_WARN, "A", "%s=%d", "n", 5), 3);
    EXPECT_EQ(VPrint(ANDROID_LOG_DEBUG, nullptr, "%s", long_text.c_str()), 2000);
    EXPECT_EQ(cap.Lines(), (std::vector<tavotest::LogLine>{{ANDROID_LOG_WARN, "A", false, "n=5"},
                                                           {ANDROID_LOG_DEBUG, "", true, long_text}}));
  }
  // Nothing reached stderr while the sink was installed; afterwards it does again.
  __android_log_print(ANDROID_LOG_INFO, "B", "back");
  EXPECT_EQ(err.Text(), "I/B: back\n");
}

TEST(LogStandInTest, SinkSeesEveryLineFromManyThreads) {
  tavotest::LogCapture cap;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) __android_log_print(ANDROID_LOG_INFO, "mt", "%d:%d", t, i);
    });
  // All threads must have finished before counting; 4 threads with 200 lines each make 800.
  for (auto& th : threads) th.join();
  EXPECT_EQ(cap.Texts("mt").size(), 800u);
}

}  // namespace
