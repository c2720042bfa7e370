#include "FileWriter.h"

#include <android/log.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "log_capture.h"
#include "temp_dir.h"

namespace TavoCamImgSDK {
namespace {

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
    cap.Clear();
    EXPECT_EQ(FileWriter::Write(path.c_str(), U("abc"), 3), 8) << path;
    EXPECT_EQ(cap.Lines(), (std::vector<tavotest::LogLine>{
                               {ANDROID_LOG_DEBUG, "TavoCameraImageSDK", false, "cann't create file: " + path}}));
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FileWriterTest, DeviceThatRefusesTheBytesReturns8WithTheReason) {
  const std::string data(5000, 'j');
  errno = 0;
  EXPECT_EQ(FileWriter::Write("/dev/full", U(data), 5000), 8);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(cap.Lines(), (std::vector<tavotest::LogLine>{
                             {ANDROID_LOG_DEBUG, "TavoCameraImageSDK", false, "cann't write file: /dev/full"}}));
}

// Runs Write in a child under a file-size limit of `limit` bytes with SIGXFSZ
// ignored (as a shell's `trap '' XFSZ; ulimit -f` does); returns its status.
int WriteUnderSizeLimit(const std::string& path, const std::string& data, rlim_t limit) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(100);
    _exit(FileWriter::Write(path.c_str(), U(data), static_cast<unsigned>(data.size())));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FileWriterTest, FileSizeLimitLeavesNoPartialFile) {
  const std::string path = dir.File("out.jpg");
  EXPECT_EQ(WriteUnderSizeLimit(path, std::string(100000, 'j'), 20480), 8);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
  // Within the limit the file is whole.
  EXPECT_EQ(WriteUnderSizeLimit(path, std::string(20480, 'j'), 20480), 0);
  EXPECT_TRUE(tavotest::ReadAll(path) == std::string(20480, 'j'));
}

TEST_F(FileWriterTest, FailedWriteLeavesAnExistingFileAsItWas) {
  const std::string path = dir.Write("out.jpg", "the picture saved before");
  EXPECT_EQ(WriteUnderSizeLimit(path, std::string(100000, 'j'), 20480), 8);
  EXPECT_TRUE(tavotest::ReadAll(path) == "the picture saved before");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.jpg"});
}

TEST_F(FileWriterTest, ReplacedFileKeepsItsModeAndLeavesNothingBeside) {
  const std::string path = dir.Write("out.bin", "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  EXPECT_EQ(FileWriter::Write(path.c_str(), U("new"), 3), 0);
  EXPECT_EQ(tavotest::ReadAll(path), "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.bin"});
}

TEST_F(FileWriterTest, SymbolicLinkIsWrittenThroughAndStaysALink) {
  const std::string target = dir.Write("target.bin", "old");
  const std::string link = dir.File("link.bin");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(FileWriter::Write(link.c_str(), U("new"), 3), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(tavotest::ReadAll(target), "new");
  EXPECT_EQ(FileWriter::Write("/dev/null", U("new"), 3), 0);
}

}  // namespace
}  // namespace TavoCamImgSDK
