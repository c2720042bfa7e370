// A program of another project using the installed camera image library:
// reads the codes of successive camera frames (JPEG files, in the order
// given) as a preview loop does, with one reader for the whole stream, and
// prints "frame N: SYMBOLOGY:text" for each code. A camera's NV21 frame would
// go to ReadLuma instead: its first width x height bytes are the luma plane.
#include <TavoCamImgSDK/CodeReader.h>
#include <TavoCamImgSDK/TavoCamImgSDK.h>

#include <cstdio>
#include <memory>

using namespace TavoCamImgSDK;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FRAME.jpg...\n", argv[0]);
    return 2;
  }
  ImageDecoderJPEG decoder;
  decoder.SetOutputFormat(ClrFmt_Gray);
  // One reader for every frame: in preview effort it may remember where the
  // last frame's codes were.
  CodeReader reader;
  reader.SetEffort(CodeReader_Preview);
  bool any = false;
  for (int frame = 0; frame < argc - 1; ++frame) {
    const char* path = argv[frame + 1];
    Bitmap* decoded = nullptr;
    if (int status = decoder.Decode(path, &decoded); status != 0) {
      std::fprintf(stderr, "%s: cannot decode (status %d)\n", path, status);
      return 1;
    }
    std::unique_ptr<Bitmap> picture(decoded);
    if (int32_t status = reader.Read(picture.get()); status != CodeReader_Ok) {
      std::fprintf(stderr, "%s: cannot read codes (status %d)\n", path, static_cast<int>(status));
      return 1;
    }
    if (reader.GetCount() == 0) std::printf("frame %d: no code\n", frame);
    for (int32_t i = 0; i < reader.GetCount(); ++i) {
      const char* text = reader.GetText(i);
      std::printf("frame %d: %s:%s\n", frame, reader.GetSymbology(i), text ? text : "(bytes that are not text)");
    }
    any = any || reader.GetCount() > 0;
  }
  return any ? 0 : 4;
}
