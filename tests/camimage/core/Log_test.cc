/*
 * Checks that the Log calls hand over one line each, at the expected priority and with tag and
 * text unchanged. A LogCapture must exist before the first log call of a test; its Lines() then
 * gives what was logged, in call order. The priority test runs once per LogCase, the others make
 * fixed calls.
 */
#include "Log.h"

#include <android/log.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "log_capture.h"

namespace TavoCamImgSDK {
namespace {

// Log::vi takes a va_list, so it cannot stand in LogCase::log itself; this variadic wrapper has
// the signature of the other entries.
void CallVi(const char* tag, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Log::vi(tag, fmt, args);
  va_end(args);
}

struct LogCase {
  const char* name;
  void (*log)(const char*, const char*, ...);
  int prio;
};
// gtest would otherwise print the padding bytes of the struct.
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class LogPriorityTest : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogPriorityTest, OneLineAtItsPriorityWithTheTextUnchanged) {
  tavotest::LogCapture cap;
  // The expected text needs exactly one formatting pass: "%%" becomes a single "%" and 1.5 becomes
  // "1.50".
  GetParam().log("TavoCameraImageSDK", "nPicsNum = %d, %s, %.2f%%", 7, "text", 1.5);
  const auto lines = cap.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (tavotest::LogLine{GetParam().prio, "TavoCameraImageSDK", false, "nPicsNum = 7, text, 1.50%"}));
}

// w and e stay at debug priority, like d.
INSTANTIATE_TEST_SUITE_P(Ops, LogPriorityTest,
                         ::testing::Values(LogCase{"i", &Log::i, ANDROID_LOG_INFO},
                                           LogCase{"d", &Log::d, ANDROID_LOG_DEBUG},
                                           LogCase{"w", &Log::w, ANDROID_LOG_DEBUG},
                                           LogCase{"e", &Log::e, ANDROID_LOG_DEBUG},
                                           LogCase{"vi", &CallVi, ANDROID_LOG_INFO}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogTest, AddsNothingToTheMessage) {
  tavotest::LogCapture cap;
  // Any cut to a smaller buffer on the way would shorten these 3000 characters.
  const std::string long_text(3000, 'x');
  Log::i("QXdebugMsg", "%s", long_text.c_str());
  Log::d("BlurDetector", "line\n");
  Log::e("ImageDecoderJPEG", "%s", "");
  const auto lines = cap.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, long_text);
  EXPECT_EQ(lines[0].tag, "QXdebugMsg");
  EXPECT_EQ(lines[1].text, "line\n");
  EXPECT_EQ(lines[2].text, "");
}

TEST(LogTest, NullTagIsPassedOn) {
  tavotest::LogCapture cap;
  Log::w(nullptr, "no tag");
  const auto lines = cap.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].tag_null);
  EXPECT_EQ(lines[0].text, "no tag");
}

// Asserts nothing: it needs only a public constructor and destructor that run through.
TEST(LogTest, InstancesCanBeMadeAndDeletedThroughBase) {
  Log* log = new Log();
  delete log;
}

}  // namespace
}  // namespace TavoCamImgSDK
