// Test helper: collects what the code under test logged through liblog.
#pragma once

#include <liblog_capture.h>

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
  void Clear() {
    std::lock_guard<std::mutex> g(mu_);
    lines_.clear();
  }

 private:
  static void Sink(int prio, const char* tag, const char* msg, void* ctx) {
    auto* self = static_cast<LogCapture*>(ctx);
    std::lock_guard<std::mutex> g(self->mu_);
    self->lines_.push_back({prio, tag ? tag : "", tag == nullptr, msg ? msg : ""});
  }
  mutable std::mutex mu_;
  std::vector<LogLine> lines_;
};

}  // namespace tavotest
