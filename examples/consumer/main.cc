// A program of another project using the installed camera image library:
// decodes a JPEG as grey, measures its sharpness per cell and prints it.
#include <TavoCamImgSDK/TavoCamImgSDK.h>

#include <cstdio>
#include <memory>

using namespace TavoCamImgSDK;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PICTURE.jpg\n", argv[0]);
    return 2;
  }
  ImageDecoderJPEG decoder;
  decoder.SetOutputFormat(ClrFmt_Gray);
  Bitmap* decoded = nullptr;
  if (int status = decoder.Decode(argv[1], &decoded); status != 0) {
    std::fprintf(stderr, "%s: cannot decode (status %d)\n", argv[1], status);
    return 1;
  }
  std::unique_ptr<Bitmap> picture(decoded);
  const int width = picture->GetWidth(), height = picture->GetHeight();

  BlurDetector blur;
  blur.Detect_AutoScale(picture.get());
  const int* cells = blur.GetSubRectLaplaceAveVal();
  std::printf("TavoCameraImageSDK %s: %s is %dx%d, sharpness per cell:", TAVOCAMIMGSDK_VERSION_STRING, argv[1], width,
              height);
  for (int i = 0; i < blur.GetSubRectNum(); ++i) std::printf(" %d", cells ? cells[i] : 0);
  std::printf("\n");
  return cells ? 0 : 1;
}
