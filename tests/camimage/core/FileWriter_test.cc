#include "FileWriter.h"

#include <android/log.h>
#include <grp.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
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
// ignored (as a shell's `trap '' XFSZ; ulimit -f` does), as user `uid` when
// not -1; returns its status.
int WriteUnderSizeLimit(const std::string& path, const std::string& data, rlim_t limit, uid_t uid = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (uid != static_cast<uid_t>(-1) && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
      _exit(101);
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

// Another user's world-writable file, written by a second user: in a sticky
// folder (/tmp, a shared camera folder) it may be written but not replaced,
// and in a folder closed to the writer nothing can be made beside it. Either
// way it is written in place, as fopen("wb") would. A failed in-place write
// has lost the old contents, and the file cannot be removed, so it is left
// empty, never part-written.
TEST_F(FileWriterTest, FileThatMayBeWrittenButNotReplacedIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const uid_t owner = 61001, writer = 61002;
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
  const std::string before = "the picture saved before";
  const struct {
    mode_t folder;
    size_t bytes;  // written under a file-size limit of 64 KiB
    int status;
    bool kept;  // the file still holds `before`, else it is empty
  } cases[] = {
      {01777, 30000, 0, false},
      {01777, 100000, 8, true},  // the file beside it failed first
      {0755, 30000, 0, false},
      {0755, 100000, 8, false},  // failed in place
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = dir.File("shared" + std::to_string(n++)), path = folder + "/photo.jpg";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::ofstream(path, std::ios::binary) << before;
    ASSERT_EQ(chown(folder.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folder), 0);
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    const std::string data(c.bytes, 'n');
    EXPECT_EQ(WriteUnderSizeLimit(path, data, 65536, writer), c.status) << folder;
    const std::string left = tavotest::ReadAll(path);
    EXPECT_TRUE(left == (c.status == 0 ? data : c.kept ? before : "")) << folder << ": " << left.size() << " bytes";
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"photo.jpg"});
  }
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
