/*
 * Tests FileWriter::Write through its status, the bytes found on disk and the captured log lines.
 * Success gives 0 and replaces old contents, null or zero-length input gives 1 with no file and no
 * log line, and a path that cannot be created gives 8 with one debug line. The fixture supplies a
 * new temporary directory and log capture for each test.
 */
#include "FileWriter.h"

#include <android/log.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "log_capture.h"
#include "temp_dir.h"

namespace TavoCamImgSDK {
namespace {

// The pointer is valid only while the string lives. A temporary made from a literal lasts until
// the end of the full expression, which covers the Write call.
const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

class FileWriterTest : public ::testing::Test {
 protected:
  tavotest::TempDir dir;
  tavotest::LogCapture cap;
};

TEST_F(FileWriterTest, WritesTheBytes) {
  std::string data(5000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  const std::string path = dir.File("out.bin");
  EXPECT_EQ(FileWriter::Write(path.c_str(), U(data), 5000), 0);
  EXPECT_EQ(tavotest::ReadAll(path), data);
  EXPECT_TRUE(cap.Lines().empty());
}

TEST_F(FileWriterTest, TruncatesAnExistingFile) {
  const std::string path = dir.Write("out.bin", std::string(100, 'x'));
  EXPECT_EQ(FileWriter::Write(path.c_str(), U("abc"), 3), 0);
  EXPECT_EQ(tavotest::ReadAll(path), "abc");
}

TEST_F(FileWriterTest, WritesOnlyTheGivenLength) {
  const std::string path = dir.File("out.bin");
  EXPECT_EQ(FileWriter::Write(path.c_str(), U("abcdef"), 2), 0);
  EXPECT_EQ(tavotest::ReadAll(path), "ab");
}

TEST_F(FileWriterTest, RefusesNullOrEmptyInputWithoutMakingAFile) {
  const std::string path = dir.File("out.bin");
  EXPECT_EQ(FileWriter::Write(path.c_str(), U("abc"), 0), 1);
  EXPECT_EQ(FileWriter::Write(path.c_str(), nullptr, 3), 1);
  EXPECT_EQ(FileWriter::Write(nullptr, U("abc"), 3), 1);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(cap.Lines().empty());
}

TEST_F(FileWriterTest, UncreatableFileReturns8AndLogsAtDebug) {
  for (const std::string& path : {dir.File("no/such/dir/out.bin"), dir.path()}) {
    // Drops the line logged for the previous path, so that each pass compares against exactly one.
    cap.Clear();
    EXPECT_EQ(FileWriter::Write(path.c_str(), U("abc"), 3), 8) << path;
    EXPECT_EQ(cap.Lines(), (std::vector<tavotest::LogLine>{
                               {ANDROID_LOG_DEBUG, "TavoCameraImageSDK", false, "cann't create file: " + path}}));
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

}  // namespace
}  // namespace TavoCamImgSDK
