// nv21 and jpeg: JPEG files to NV21 frame files and back.
#include <cerrno>
#include <filesystem>

#include "Commands.h"

namespace camimg {

using namespace TavoCamImgSDK;
namespace fs = std::filesystem;

Outcome Nv21(const Input& file, const std::string& out) {
  Outcome o;
  o.command = "nv21";
  Buffer* raw = nullptr;
  int w = 0, h = 0;
  // Cleared first so that a value seen afterwards does not stem from an earlier call, and copied
  // right after decoding, before other calls can overwrite it.
  errno = 0;
  const int status = YUVutils::DecodeJpegFileToYVU420sp(file.path.c_str(), &raw, &w, &h);
  const int err = errno;
  // Ownership is taken before the status is checked, so the buffer is released on every return
  // path, failures included.
  std::unique_ptr<Buffer> frame(raw);
  if (status != kOk) {
    Fail(o, DecodeFailure(file, status, err), file.name);
    return o;
  }
  if (!frame) {
    Fail(o, file.name + ": picture has no pixels", file.name);
    return o;
  }
  json entry = InputEntry(file, nullptr);
  o.inputs.push_back(entry);
  // The size travels in the name, as the library's frame files do.
  const std::string name = "tavo_" + std::to_string(w) + "x" + std::to_string(h) + "_nv21.yuv";
  // Here out is a folder, or "-" for standard output. A 640x480 picture sent to folder f becomes
  // f/tavo_640x480_nv21.yuv, a name Jpeg can read the size from.
  const std::string path = out == "-" ? out : (fs::path(out) / name).string();
  o.results["width"] = w;
  o.results["height"] = h;
  o.results["layout"] = "NV21";
  o.results["name"] = name;
  if (!WriteBytes(frame->GetBufAddr(), frame->GetSize(), path, "NV21 frame", o)) return o;
  o.text = file.name + ": NV21 frame " + std::to_string(w) + "x" + std::to_string(h) + " (" +
           std::to_string(frame->GetSize()) + " bytes) -> " + Shown(path) + "\n";
  return o;
}

Outcome Jpeg(const Input& frame, bool nv12, const std::string& out) {
  Outcome o;
  o.command = "jpeg";
  const std::string name = fs::path(frame.path).filename().string();
  int w = 0, h = 0;
  // Raw frames carry no header, so the name is the one source of the size. Only its last part is
  // passed, which keeps numbers in folder names out of the guess.
  if (!YUVutils::GusseYUV420spSizeByFileName(name.c_str(), &w, &h, nullptr, nullptr)) {
    Fail(o, frame.name + ": cannot tell the frame size from the name (expected tavo_<W>x<H>_<anything>)", frame.name);
    return o;
  }
  // In 4:2:0 each 2x2 block of pixels shares one chroma pair, so odd sides would not divide
  // evenly.
  if (w % 2 || h % 2) {
    Fail(o, frame.name + ": frame sides must be even, the name says " + std::to_string(w) + "x" + std::to_string(h),
         frame.name);
    return o;
  }
  FileReader reader;
  errno = 0;
  const int status = reader.Read(frame.path.c_str());
  const int err = errno;
  if (status != kOk) {
    Fail(o, frame.name + ": cannot read the frame", frame.name, err);
    return o;
  }
  json entry = InputEntry(frame, nullptr);
  entry["width"] = w;
  entry["height"] = h;
  entry["layout"] = nv12 ? "NV12" : "NV21";
  o.inputs.push_back(entry);
  // Widened before multiplying to avoid int overflow. A 640x480 frame needs 307200 luma plus
  // 153600 chroma bytes, 460800 in all. The encoder gets no buffer length, so this check must come
  // before it.
  const long long need = static_cast<long long>(w) * h * 3 / 2;
  if (reader.GetReadLength() != need) {
    Fail(o,
         frame.name + ": has " + std::to_string(reader.GetReadLength()) + " bytes, a " + std::to_string(w) + "x" +
             std::to_string(h) + " frame has " + std::to_string(need),
         frame.name);
    return o;
  }
  // The library's frame encoder writes only to a path: for standard output
  // it writes a temporary file that is then copied.
  std::unique_ptr<TempFile> temp;
  std::string target = out;
  if (out == "-") {
    temp = std::make_unique<TempFile>(".jpg");
    target = temp->path();
  }
  errno = 0;
  const int st = nv12 ? YUVutils::EncodeYUV420spToJpegFile(reader.GetReadBuffer(), w, h, target.c_str())
                      : YUVutils::EncodeYVU420spToJpegFile(reader.GetReadBuffer(), w, h, target.c_str());
  const int write_err = errno;
  // Only a write failure passes errno on; when errno is 0, the library's status goes into the
  // message instead.
  if (st == kCannotWrite) {
    Fail(o, Shown(out) + ": cannot write the JPEG" + (write_err ? "" : ShortStatus(st)), out, write_err);
    return o;
  }
  if (st != kOk) {
    Fail(o, Shown(out) + ": cannot encode the JPEG" + ShortStatus(st), out);
    return o;
  }
  if (temp) {
    if (!CopyInput(Input{"-", temp->path()}, "-", "JPEG", o)) return o;
  } else {
    std::error_code ec;
    json written;
    PutName(written, out);
    written["what"] = "JPEG";
    // The size is added for regular files only, so a device given as output is listed without
    // bytes.
    if (fs::is_regular_file(out, ec)) written["bytes"] = fs::file_size(out, ec);
    o.outputs.push_back(written);
  }
  o.results["width"] = w;
  o.results["height"] = h;
  o.results["quality"] = 100;
  o.text = frame.name + ": " + (nv12 ? "NV12 " : "NV21 ") + std::to_string(w) + "x" + std::to_string(h) + " -> " +
           Shown(out) + "\n";
  return o;
}

}  // namespace camimg
