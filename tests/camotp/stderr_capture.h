// Test helper: what a call wrote to the process's standard error.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace camotptest {

inline std::string StderrOf(const std::function<void()>& fn) {
  std::fflush(stderr);
  std::FILE* tmp = std::tmpfile();
  if (!tmp) return "<no temp file>";
  int saved = dup(2);
  dup2(fileno(tmp), 2);
  fn();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string out;
  std::rewind(tmp);
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, n);
  std::fclose(tmp);
  return out;
}

}  // namespace camotptest
