// A program of another project using the installed camera image library:
// reads every barcode and QR code in a JPEG picture and prints one line per
// code, "SYMBOLOGY:text" (or the bytes in hex when they are not text),
// followed by its four corners in the picture.
#include <TavoCamImgSDK/CodeReader.h>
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
  decoder.SetOutputFormat(ClrFmt_Gray);  // the reader takes grey or RGBA
  Bitmap* decoded = nullptr;
  if (int status = decoder.Decode(argv[1], &decoded); status != 0) {
    std::fprintf(stderr, "%s: cannot decode (status %d)\n", argv[1], status);
    return 1;
  }
  std::unique_ptr<Bitmap> picture(decoded);

  CodeReader reader;
  reader.SetEffort(CodeReader_Thorough);  // every pass, every code
  if (int32_t status = reader.Read(picture.get()); status != CodeReader_Ok) {
    std::fprintf(stderr, "%s: cannot read codes (status %d)\n", argv[1], static_cast<int>(status));
    return 1;
  }
  for (int32_t i = 0; i < reader.GetCount(); ++i) {
    std::printf("%s:", reader.GetSymbology(i));
    if (const char* text = reader.GetText(i)) {
      std::printf("%s", text);
    } else {
      const uint8_t* data = reader.GetData(i);
      for (int32_t b = 0; b < reader.GetDataLength(i); ++b) std::printf("%02x", data[b]);
    }
    CodePoint corners[4];
    if (reader.GetCorners(i, corners)) {
      std::printf("  at");
      for (const CodePoint& p : corners) std::printf(" (%d,%d)", static_cast<int>(p.x), static_cast<int>(p.y));
    }
    std::printf("\n");
  }
  if (reader.GetCount() == 0) std::printf("%s: no code\n", argv[1]);
  return reader.GetCount() > 0 ? 0 : 4;
}
