// Arbitrary bytes as a JPEG file through DecodeHead, Decode (RGBA and grey),
// DecodeFromFile_Mem (new and caller bitmap) and DecodeJpegFileToYVU420sp.
#include <turbojpeg.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TavoCamImgSDK.h"

using namespace TavoCamImgSDK;

namespace {

// Decoding cost follows the claimed size, not the input length; bigger claims
// only go through the paths that refuse them before decompression.
constexpr int64_t kMaxDecodedPixels = 1 << 20;

const std::string& InputPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir ? dir : "/tmp") + "/tavo-jpeg-fuzz-XXXXXX";
    const int fd = mkstemp(&tmpl[0]);
    if (fd >= 0) close(fd);
    return tmpl;
  }();
  return path;
}

void WriteInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(InputPath().c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteInput(data, size);
  const char* path = InputPath().c_str();
  ImageDecoderJPEG decoder;

  IImageDecoder::ImageHead head{0, 0};
  const int head_status = decoder.DecodeHead(path, head);
  if (head_status == 0 && (head.nWidth <= 0 || head.nHeight <= 0)) std::abort();

  // The claimed size as TurboJPEG sees it, also when its header check fails
  // late (e.g. on unusual sampling factors) and decompression may still run.
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  tjhandle peek = tjInitDecompress();
  tjDecompressHeader3(peek, data, size, &width, &height, &subsamp, &colorspace);
  tjDestroy(peek);
  const int64_t pixels = width > 0 && height > 0 ? int64_t{width} * height : 0;
  const bool affordable = pixels <= kMaxDecodedPixels;
  // Beyond INT_MAX pixels even a grey bitmap cannot hold the picture: refused
  // before decompression by both Decode forms.
  const bool refused = pixels > INT_MAX;

  if (refused) {
    Bitmap* made = nullptr;
    if (decoder.DecodeFromFile_Mem(path, IImageDecoder::Scale_1_1, &made) != 2) std::abort();
    delete made;
  }
  if (affordable || refused) {
    for (eTavoCamImgClrFmt format : {ClrFmt_RGBA, ClrFmt_Gray}) {
      decoder.SetOutputFormat(format);
      Bitmap* out = nullptr;
      const int status = decoder.Decode(path, &out);
      if ((status == 0) != (out != nullptr)) std::abort();
      if (out && (out->GetWidth() != head.nWidth || out->GetHeight() != head.nHeight || out->GetFormat() != format))
        std::abort();
      delete out;
    }
  }
  if (affordable) {
    const auto scale = static_cast<IImageDecoder::eScale>(size ? data[size - 1] % 5 : 0);
    Bitmap* made = nullptr;
    const int status = decoder.DecodeFromFile_Mem(path, scale, &made);
    if (status == 0 && made == nullptr) std::abort();
    delete made;

    Bitmap caller(16, 16, ClrFmt_RGBA);
    Bitmap* target = &caller;
    decoder.DecodeFromFile_Mem(path, IImageDecoder::Scale_1_8, &target);
    if (target != &caller) std::abort();

    Buffer* nv21 = nullptr;
    int w = 0, h = 0;
    if (YUVutils::DecodeJpegFileToYVU420sp(path, &nv21, &w, &h) == 0) {
      if (nv21 == nullptr || int64_t{w} * h * 3 / 2 != nv21->GetSize()) std::abort();
    }
    delete nv21;
  }
  return 0;
}
