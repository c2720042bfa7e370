// Writes small JPEG seeds (baseline, progressive, grey, odd sizes, 4:4:4)
// into the directory given as the only argument.
#include <turbojpeg.h>

#include <cstdio>
#include <string>
#include <vector>

// Compresses a computed pixel pattern for each table entry through one shared TurboJPEG handle and
// stops at the first failure with 1, leaving the seeds already written. The directory must exist,
// since fopen does not create it.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  struct Seed {
    const char* name;
    int w, h, pixel_format, subsamp, quality, flags;
  };
  const Seed seeds[] = {
      {"baseline_420.jpg", 48, 32, TJPF_RGBA, TJSAMP_420, 75, 0},
      {"progressive_420.jpg", 40, 24, TJPF_RGBA, TJSAMP_420, 75, TJFLAG_PROGRESSIVE},
      {"odd_444.jpg", 17, 13, TJPF_RGBA, TJSAMP_444, 90, 0},
      {"grey.jpg", 16, 16, TJPF_GRAY, TJSAMP_GRAY, 80, 0},
      {"wide_422.jpg", 65, 9, TJPF_RGBA, TJSAMP_422, 60, 0},
  };
  tjhandle h = tjInitCompress();
  for (const Seed& s : seeds) {
    const int bpp = tjPixelSize[s.pixel_format];
    // Rows are packed without padding: odd_444.jpg takes 17 * 4 = 68 bytes a row, 884 in all.
    std::vector<unsigned char> px(static_cast<size_t>(s.w) * s.h * bpp);
    // Depends on the index alone, so pixels repeat between runs; i = 7 gives 259 ^ 1 = 258, stored
    // as 2.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>((i * 37) ^ (i / 7));
    // A null block makes TurboJPEG allocate the output itself, hence the tjFree in each round.
    unsigned char* block = nullptr;
    unsigned long size = 0;
    if (tjCompress2(h, px.data(), s.w, s.w * bpp, s.h, s.pixel_format, &block, &size, s.subsamp, s.quality, s.flags))
      return 1;
    FILE* f = std::fopen((std::string(argv[1]) + "/" + s.name).c_str(), "wb");
    if (f == nullptr) return 1;
    std::fwrite(block, 1, size, f);
    std::fclose(f);
    tjFree(block);
  }
  tjDestroy(h);
  return 0;
}
