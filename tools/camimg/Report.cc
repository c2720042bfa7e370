#include "Report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace camimg {

namespace {
int g_stdout_errno = 0;
bool g_stdout_failed = false;
}  // namespace

json Document(const Outcome& o) {
  json doc;
  doc["command"] = o.command.empty() ? json(nullptr) : json(o.command);
  doc["status"] = o.code;
  doc["inputs"] = o.inputs;
  doc["results"] = o.results;
  doc["outputs"] = o.outputs;
  doc["error"] = o.error;
  return doc;
}

std::string Reason(int err) { return err ? std::strerror(err) : ""; }

bool Fail(Outcome& o, const std::string& message, const std::string& file, int err) {
  o.code = kExitFailed;
  o.error = json::object();
  o.error["message"] = err ? message + ": " + Reason(err) : message;
  if (!file.empty()) o.error["file"] = file;
  if (err) o.error["reason"] = Reason(err);
  return false;
}

bool Stdout::Write(const void* data, size_t size) {
  if (size == 0) return !g_stdout_failed;
  errno = 0;
  if (std::fwrite(data, 1, size, stdout) != size) {
    if (!g_stdout_failed) g_stdout_errno = errno;
    g_stdout_failed = true;
  }
  return !g_stdout_failed;
}

bool Stdout::Finish(std::string* reason) {
  errno = 0;
  if (std::fflush(stdout) != 0 && !g_stdout_failed) {
    g_stdout_errno = errno;
    g_stdout_failed = true;
  }
  if (std::ferror(stdout) && !g_stdout_failed) g_stdout_failed = true;
  if (g_stdout_failed) *reason = g_stdout_errno ? Reason(g_stdout_errno) : "write error";
  return !g_stdout_failed;
}

}  // namespace camimg
