#include "FileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "Log.h"
#include "core/Status.h"

namespace TavoCamImgSDK {

namespace {

const char kTag[] = "TavoCameraImageSDK";

// Every byte or false (errno set); a short count is retried until the system
// refuses (a full disk, a file-size limit).
bool WriteAll(int fd, const unsigned char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// close() that reports its error; the descriptor is gone either way.
bool CloseChecked(int fd) { return ::close(fd) == 0 || errno == EINTR; }

// Logs and returns kCannotWrite with the errno of the failed call kept for the caller.
int Failed(const char* format, const char* path) {
  const int saved = errno;
  Log::e(kTag, format, path);
  errno = saved;
  return kCannotWrite;
}

// The same open as fopen(path, "wb").
int OpenInPlace(const char* path) { return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

// Writes straight into the path: devices, FIFOs, symbolic links, paths whose
// folder takes no new file, and files that may be written but not replaced.
int WriteInPlace(const char* path, const unsigned char* data, unsigned int length) {
  const int fd = OpenInPlace(path);
  if (fd < 0) return Failed("cann't create file: %s", path);
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bool ok = WriteAll(fd, data, length);
  int err = errno;
  if (!CloseChecked(fd) && ok) {
    ok = false;
    err = errno;
  }
  if (ok) return kOk;
  // No partial file: only a regular file reached by its own name is removed
  // (a link's target and a device stay), or emptied where its folder refuses
  // the removal (a sticky folder and another user's file).
  struct stat lst;
  if (regular && lstat(path, &lst) == 0 && S_ISREG(lst.st_mode) && ::unlink(path) != 0) {
    const int emptied = ::truncate(path, 0);  // at best; the write's reason is the one reported
    (void)emptied;
  }
  errno = err;
  return Failed("cann't write file: %s", path);
}

// "<folder>/.<name>.<tag>" beside the path, or false when it does not fit.
bool SiblingName(const char* path, unsigned serial, char* out, size_t size) {
  const char* slash = std::strrchr(path, '/');
  const int folder = slash ? static_cast<int>(slash - path + 1) : 0;
  const char* name = slash ? slash + 1 : path;
  if (*name == '\0') return false;
  const int n = std::snprintf(out, size, "%.*s.%s.%ld-%u.tmp", folder, path, name, static_cast<long>(getpid()), serial);
  return n > 0 && static_cast<size_t>(n) < size;
}

// A new file beside the path, created like fopen would create it (mode 0666
// less the umask) or, replacing a file, with that file's mode. -1 when the
// folder takes no new file.
int CreateSibling(const char* path, const struct stat* existing, char* name, size_t size) {
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (!SiblingName(path, serial.fetch_add(1), name, size)) return -1;
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (existing != nullptr) fchmod(fd, existing->st_mode & 07777);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

int FileWriter::Write(const char* path, const unsigned char* data, unsigned int length) {
  if (path == nullptr || data == nullptr || length == 0) return kBadArgument;

  // Only a new path or a regular file (not through a link) is replaced whole;
  // anything else is written in place. A file we may not write stays refused.
  struct stat st;
  const bool exists = lstat(path, &st) == 0;
  const bool replaceable =
      exists ? S_ISREG(st.st_mode) && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 : errno == ENOENT;
  char sibling[PATH_MAX];
  const int fd = replaceable ? CreateSibling(path, exists ? &st : nullptr, sibling, sizeof sibling) : -1;
  if (fd < 0) return WriteInPlace(path, data, length);

  // Renamed over the path only once every byte is on disk.
  bool ok = WriteAll(fd, data, length) && fsync(fd) == 0;
  int err = errno;
  if (!CloseChecked(fd) && ok) {
    ok = false;
    err = errno;
  }
  if (ok && std::rename(sibling, path) == 0) return kOk;
  if (ok) err = errno;
  ::unlink(sibling);
  // A file we may write but not replace (another user's in a sticky folder, a
  // mount point, another file system): written in place, as fopen("wb") would.
  if (ok && (err == EPERM || err == EACCES || err == EBUSY || err == EXDEV)) return WriteInPlace(path, data, length);
  errno = err;
  return Failed("cann't write file: %s", path);
}

}  // namespace TavoCamImgSDK
