// Inputs and outputs of camimg: pictures named on the command line (or "-"
// for standard input), decoded through the library with a message that says
// what the file is when it is not a JPEG the library can read, and outputs
// written whole (files through the library's writer, "-" to standard output).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Report.h"
#include "TavoCamImgSDK.h"
#include "core/Status.h"

namespace camimg {

struct Input {
  std::string name;  // as given; "-" for standard input
  std::string path;  // what the library opens
};

// Turns arguments into inputs; "-" reads standard input (once) into a
// temporary file that is removed when the tool ends.
bool ResolveInputs(const std::vector<std::string>& args, std::vector<Input>* inputs, std::string* error);

// Full-size decode; on failure the outcome carries a message naming the file
// and what it is (another picture format, a CMYK JPEG, a folder, ...).
std::unique_ptr<TavoCamImgSDK::Bitmap> Load(const Input& in, eTavoCamImgClrFmt format, Outcome& o);

// The message for a failed decode of `in` with the library's status.
std::string DecodeFailure(const Input& in, int status, int err);

// " (status N)", appended to a failure line that has no better reason.
std::string ShortStatus(int status);

// {"file": name, "width": w, "height": h} for the inputs list.
json InputEntry(const Input& in, const TavoCamImgSDK::Bitmap* picture);

// "standard output" for "-", else the path.
std::string Shown(const std::string& out);

// Writes through the library's general JPEG encoder at `quality`.
bool WriteJpeg(const TavoCamImgSDK::Bitmap& picture, const std::string& out, int quality, const std::string& what,
               Outcome& o);
// Writes bytes whole: files through the library's writer, "-" to stdout.
bool WriteBytes(const unsigned char* data, size_t size, const std::string& out, const std::string& what, Outcome& o);
// Copies an input's file, byte for byte, to an output.
bool CopyInput(const Input& in, const std::string& out, const std::string& what, Outcome& o);

// A fresh temporary file path, removed by the destructor.
class TempFile {
 public:
  explicit TempFile(const std::string& suffix);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace camimg
