// Test helper: collects what the code under test logged through liblog.
#pragma once

#include <liblog_capture.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace tavotest {

struct LogLine {
  int prio;
  std::string tag;  // "" for a null tag
  bool tag_null;
  std::string text;
  bool operator==(const LogLine& o) const {
    return prio == o.prio && tag == o.tag && tag_null == o.tag_null && text == o.text;
  }
};

// While alive, every log line goes into this object instead of stderr.
class LogCapture {
 public:
  LogCapture() { liblog_set_sink(&LogCapture::Sink, this); }
  ~LogCapture() { liblog_set_sink(nullptr, nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const {
    std::lock_guard<std::mutex> g(mu_);
    return lines_;
  }
  // Lines logged under one tag, text only.
  std::vector<std::string> Texts(const std::string& tag) const {
    std::vector<std::string> out;
    for (const auto& l : Lines())
      if (l.tag == tag) out.push_back(l.text);
    return out;
  }
  // Blocks until `done(lines)` holds for the lines logged so far, woken by
  // each new line rather than by polling; false when `timeout` passes first.
  template <class Pred>
  bool WaitUntil(Pred done, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> g(mu_);
    return logged_.wait_for(g, timeout, [&] { return done(static_cast<const std::vector<LogLine>&>(lines_)); });
  }
  void Clear() {
    std::lock_guard<std::mutex> g(mu_);
    lines_.clear();
  }

 private:
  static void Sink(int prio, const char* tag, const char* msg, void* ctx) {
    auto* self = static_cast<LogCapture*>(ctx);
    {
      std::lock_guard<std::mutex> g(self->mu_);
      self->lines_.push_back({prio, tag ? tag : "", tag == nullptr, msg ? msg : ""});
    }
    self->logged_.notify_all();
  }
  mutable std::mutex mu_;
  mutable std::condition_variable logged_;
  std::vector<LogLine> lines_;
};

}  // namespace tavotest
