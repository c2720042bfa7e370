// qr: the picture offered to the library's QR worker as one preview frame.
// The public API only says "your frame now holds a result"; on the host the
// worker's end-of-pass log line tells that a pass ended with nothing, so the
// tool answers as soon as the pass is over instead of always waiting.
#include <zbar.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "Commands.h"

namespace camimg {

using namespace TavoCamImgSDK;

namespace {

struct PassWatch {
  std::mutex mutex;
  std::condition_variable ended;
  int passes = 0;
  bool last_found = false;
} g_watch;

constexpr char kPassEnd[] = "QrProcessor::ThreadProc recgonized ";

// The library draws what it read again as a QR code into the frame; reading
// that drawing back gives the text.
bool ReadBack(const Bitmap& frame, std::string* text) {
  zbar::ImageScanner scanner;
  scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  zbar::Image image(frame.GetWidth(), frame.GetHeight(), "Y800", frame.GetDataAddrReadOnly(),
                    static_cast<unsigned long>(frame.GetSize()));
  if (scanner.scan(image) <= 0) return false;
  *text = image.symbol_begin()->get_data();
  return true;
}

}  // namespace

void QrLogLine(const char* tag, const char* message) {
  if (tag == nullptr || std::strcmp(tag, "QXdebugMsg") != 0) return;
  if (std::strncmp(message, kPassEnd, sizeof kPassEnd - 1) != 0) return;
  {
    std::lock_guard<std::mutex> lock(g_watch.mutex);
    ++g_watch.passes;
    g_watch.last_found = std::strcmp(message + sizeof kPassEnd - 1, "qr") == 0;
  }
  g_watch.ended.notify_all();
}

Outcome Qr(const Input& file, const std::string& out, int timeout_ms, int quality) {
  Outcome o;
  o.command = "qr";
  auto frame = Load(file, ClrFmt_Gray, o);
  if (!frame) return o;
  o.inputs.push_back(InputEntry(file, frame.get()));
  const auto began = std::chrono::steady_clock::now();
  const auto deadline = began + std::chrono::milliseconds(timeout_ms);
  bool ended = false, found = false;
  {
    QrProcessor processor;
    int seen;
    {
      std::lock_guard<std::mutex> lock(g_watch.mutex);
      seen = g_watch.passes;
    }
    processor.Process(frame.get());  // an idle processor takes a copy of the frame
    {
      std::unique_lock<std::mutex> lock(g_watch.mutex);
      ended = g_watch.ended.wait_until(lock, deadline, [&] { return g_watch.passes > seen; });
      found = ended && g_watch.last_found;
    }
    if (found) {
      // The result is published under the slot's lock the line was logged in.
      while (!processor.Process(frame.get())) {
        if (std::chrono::steady_clock::now() >= deadline) {
          found = false;
          break;
        }
        std::this_thread::yield();
      }
    }
  }
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
  o.results["found"] = found;
  o.results["pass_ended"] = ended;
  o.results["elapsed_ms"] = ms;
  if (!ended) {
    Fail(o,
         file.name + ": the QR worker did not finish its pass within " + std::to_string(timeout_ms) +
             " ms (raise --timeout)",
         file.name);
    return o;
  }
  if (!found) {
    o.code = kExitNoCode;
    o.results["symbol"] = nullptr;
    o.results["text"] = nullptr;
    o.note = file.name + ": no code found in the left two-thirds of the frame";
    return o;
  }
  std::ostringstream text;
  std::string data;
  if (ReadBack(*frame, &data)) {
    o.results["symbol"] = "QR-Code";
    o.results["text"] = data;
    text << "QR-Code:" << data << "\n";
  } else {
    // Drawn too small to read (a frame under 3 pixels a side is left as it was).
    o.results["symbol"] = nullptr;
    o.results["text"] = nullptr;
    text << file.name << ": code found; its text could not be read back from the frame\n";
  }
  if (!out.empty()) {
    if (!WriteJpeg(*frame, out, quality, "frame handed back", o)) return o;
    text << "frame handed back written to " << Shown(out) << "\n";
  }
  o.text = text.str();
  return o;
}

}  // namespace camimg
