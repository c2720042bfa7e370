// qr: the picture offered to the library's QR worker as one preview frame.
// The worker's own report of its pass says what it read, where, and when the
// pass ended; the frame it hands back holds the code drawn again.
#include <chrono>
#include <sstream>

#include "CodeText.h"
#include "Commands.h"

namespace camimg {

using namespace TavoCamImgSDK;

Outcome Qr(const Input& file, const std::string& out, int timeout_ms, int quality) {
  Outcome o;
  o.command = "qr";
  auto frame = Load(file, ClrFmt_Gray, o);
  if (!frame) return o;
  o.inputs.push_back(InputEntry(file, frame.get()));
  const auto began = std::chrono::steady_clock::now();
  QrPassResult pass{};
  bool ended = false, found = false;
  std::string data;
  {
    QrProcessor processor;
    processor.Process(frame.get());  // an idle processor takes a copy of the frame
    ended = processor.WaitForPass(timeout_ms, &pass);
    found = ended && pass.nOutcome == QrPass_Recognized;
    if (found) {
      data.assign(pass.pText, static_cast<size_t>(pass.nTextLength));
      // Published with the pass: the frame comes back at once.
      found = processor.Process(frame.get());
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
  if (pass.nOutcome == QrPass_Unscalable) {
    Fail(o,
         file.name + ": the QR worker cannot bring a " + std::to_string(pass.nFrameWidth) + "x" +
             std::to_string(pass.nFrameHeight) +
             " frame to 1080 pixels on its longer side (camimg scan reads such pictures)",
         file.name);
    return o;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  if (!found) {
    o.code = kExitNoCode;
    o.results["symbol"] = nullptr;
    o.results["text"] = nullptr;
    o.results["hex"] = nullptr;
    o.results["corners"] = nullptr;
    o.note = file.name +
             ": no code found. qr searches like the camera preview: the left two-thirds of the frame, scaled to "
             "1080 pixels; camimg scan reads the whole picture";
    return o;
  }
  o.results["symbol"] = pass.szSymbology;
  o.results["text"] = IsUtf8(bytes, data.size()) ? json(data) : json(nullptr);
  o.results["hex"] = Hex(bytes, data.size());
  o.results["corners"] = CornersJson(pass.corners);
  std::ostringstream text;
  text << pass.szSymbology << ":" << Escaped(bytes, data.size()) << "\n";
  if (!out.empty()) {
    if (!WriteJpeg(*frame, out, quality, "frame handed back", o)) return o;
    text << "frame handed back written to " << Shown(out) << "\n";
  }
  o.text = text.str();
  return o;
}

}  // namespace camimg
