// Runs one operation of the camera library on a seeded scene, between two
// marker calls, for scripts/arm-cost.sh: under qemu its counter counts only
// what runs between ArmCostBegin and ArmCostEnd.
//   armcost OPERATION WIDTH HEIGHT MAPS [SCRATCH]
//   armcost preview|zbar MAPS FRAME.pgm...
// MAPS receives a copy of /proc/self/maps (taken before the first marker);
// SCRATCH is a folder for the JPEG operations' files (default /tmp).
// Prints a checksum of the result, so that nothing is optimised away and a
// run can be compared with another.
// preview: CodeReader::ReadLuma with CodeReader_Preview, per frame (made by
// armcost_frames on the build host) a first read to warm the reader up, the
// second between the markers. zbar: one zbar_scan_image between the markers,
// every symbology on as a plain caller sets it (a first scan allocates only
// zbar's small line buffers, and a warm-up would double runs of billions of
// instructions under qemu). Prints what each read found.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zbar.h>

#include "Scene.h"
#include "TavoCamImgSDK.h"
#include "TavoCamImgSDK/CodeReader.h"
#include "qr/QrFilters.h"

using namespace TavoCamImgSDK;
using namespace zbar;  // zbar.h puts its C API there in C++

// The markers: distinct functions the counter finds by address. Not static
// and not inlined, so that each is a call with its own code.
extern "C" __attribute__((noinline, used)) void ArmCostBegin() { __asm__ volatile("" ::: "memory"); }
extern "C" __attribute__((noinline, used)) void ArmCostEnd() { __asm__ volatile("" ::: "memory"); }

namespace {

constexpr uint32_t kSeed = 25;

uint32_t Checksum(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; i += 61) h = (h ^ p[i]) * 16777619u;
  return h;
}

// The read-only floor: every byte loaded once, 64 bytes per step (two
// 32-byte loads on 32-bit ARM, one on A64), folded into a maximum so that the loads cannot be dropped.
// Written out for 32-bit ARM and A64: the compiler's loop of the same
// intrinsics carries register copies, and a floor should not.
__attribute__((noinline)) uint8_t ReadPass(const uint8_t* p, size_t n) {
  uint8_t best = 0;
  size_t i = 0;
#if defined(__arm__) && defined(__ARM_NEON)
  size_t blocks = n / 64;
  if (blocks > 0) {
    uint8_t lanes[16];
    const uint8_t* q = p;
    __asm__ volatile(
        "vmov.i8 q8, #0\n\t"
        "vmov.i8 q9, #0\n\t"
        "1:\n\t"
        "vld1.8 {d0-d3}, [%[q]]!\n\t"
        "vld1.8 {d4-d7}, [%[q]]!\n\t"
        "vmax.u8 q8, q8, q0\n\t"
        "vmax.u8 q9, q9, q1\n\t"
        "vmax.u8 q8, q8, q2\n\t"
        "vmax.u8 q9, q9, q3\n\t"
        "subs %[k], %[k], #1\n\t"
        "bne 1b\n\t"
        "vmax.u8 q8, q8, q9\n\t"
        "vst1.8 {d16-d17}, [%[out]]\n\t"
        : [q] "+r"(q), [k] "+r"(blocks)
        : [out] "r"(lanes)
        : "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d16", "d17", "d18", "d19", "memory", "cc");
    for (uint8_t v : lanes) best = v > best ? v : best;
    i = n / 64 * 64;
  }
#elif defined(__aarch64__)
  // A64 loads four q registers (64 bytes) in one instruction.
  size_t blocks = n / 64;
  if (blocks > 0) {
    uint8_t lanes[16];
    const uint8_t* q = p;
    __asm__ volatile(
        "movi v16.16b, #0\n\t"
        "movi v17.16b, #0\n\t"
        "1:\n\t"
        "ld1 {v0.16b, v1.16b, v2.16b, v3.16b}, [%[q]], #64\n\t"
        "umax v16.16b, v16.16b, v0.16b\n\t"
        "umax v17.16b, v17.16b, v1.16b\n\t"
        "umax v16.16b, v16.16b, v2.16b\n\t"
        "umax v17.16b, v17.16b, v3.16b\n\t"
        "subs %[k], %[k], #1\n\t"
        "b.ne 1b\n\t"
        "umax v16.16b, v16.16b, v17.16b\n\t"
        "st1 {v16.16b}, [%[out]]\n\t"
        : [q] "+r"(q), [k] "+r"(blocks)
        : [out] "r"(lanes)
        : "v0", "v1", "v2", "v3", "v16", "v17", "memory", "cc");
    for (uint8_t v : lanes) best = v > best ? v : best;
    i = n / 64 * 64;
  }
#endif
  for (; i < n; ++i) best = p[i] > best ? p[i] : best;
  return best;
}

bool CopyMaps(const char* path) {
  FILE* in = std::fopen("/proc/self/maps", "r");
  FILE* out = std::fopen(path, "w");
  bool ok = in != nullptr && out != nullptr;
  char buf[4096];
  size_t n;
  while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, out) == n;
  if (in) std::fclose(in);
  if (out && std::fclose(out) != 0) ok = false;
  return ok;
}

Bitmap* Scene(int w, int h, eTavoCamImgClrFmt format) {
  Bitmap* b = new Bitmap(w, h, format);
  armcost::FillScene(b->GetDataAddr(), w, h, format == ClrFmt_RGBA ? 4 : 1, kSeed);
  return b;
}

// A binary PGM (P5, maxval 255) as written by armcost_frames.
bool ReadPgm(const char* path, std::vector<uint8_t>& px, int& w, int& h) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  int maxval = 0;
  bool ok =
      std::fscanf(f, "P5 %d %d %d", &w, &h, &maxval) == 3 && maxval == 255 && w > 0 && h > 0 && std::fgetc(f) != EOF;
  if (ok) {
    px.resize(static_cast<size_t>(w) * h);
    ok = std::fread(px.data(), 1, px.size(), f) == px.size();
  }
  std::fclose(f);
  return ok;
}

int Frames(const std::string& op, const char* maps, int count, char** paths) {
  struct Frame {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
  };
  std::vector<Frame> frames(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (!ReadPgm(paths[i], frames[i].px, frames[i].w, frames[i].h)) {
      std::fprintf(stderr, "armcost: cannot read %s (binary PGM)\n", paths[i]);
      return 1;
    }
  }
  CodeReader reader;
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
  if (!CopyMaps(maps)) {
    std::fprintf(stderr, "armcost: cannot copy /proc/self/maps to %s\n", maps);
    return 1;
  }
  int status = 0;
  for (int i = 0; i < count && status == 0; ++i) {
    Frame& f = frames[i];
    std::string reads;
    if (op == "preview") {
      reader.SetEffort(CodeReader_Preview);
      status = reader.ReadLuma(f.px.data(), f.w, f.h, f.w, f.px.size());
      ArmCostBegin();
      if (status == 0) status = reader.ReadLuma(f.px.data(), f.w, f.h, f.w, f.px.size());
      ArmCostEnd();
      for (int k = 0; status == 0 && k < reader.GetCount(); ++k)
        reads += std::string(k ? "," : "") + reader.GetSymbology(k);
    } else {
      zbar_image_t* image = zbar_image_create();
      zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
      zbar_image_set_size(image, static_cast<unsigned>(f.w), static_cast<unsigned>(f.h));
      zbar_image_set_data(image, f.px.data(), f.px.size(), nullptr);
      ArmCostBegin();
      const int n = zbar_scan_image(scanner, image);
      ArmCostEnd();
      if (n < 0) status = 1;
      for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
        reads += std::string(reads.empty() ? "" : ",") + zbar_get_symbol_name(zbar_symbol_get_type(s));
      zbar_image_destroy(image);
    }
    std::printf("%s %s %s\n", op.c_str(), paths[i], status ? "failed" : reads.empty() ? "-" : reads.c_str());
  }
  zbar_image_scanner_destroy(scanner);
  return status ? 1 : 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: armcost OPERATION WIDTH HEIGHT MAPS [SCRATCH]\n"
               "       armcost preview|zbar MAPS FRAME.pgm...\n"
               "operations: rgba-nv21 nv21-jpeg scale-grey scale-rgba blur motion bright-measure\n"
               "            bright-gain bright-table qr-cross qr-binarise jpeg-decode jpeg-encode\n"
               "            memcpy read (floors: 4 bytes per pixel)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && (std::strcmp(argv[1], "preview") == 0 || std::strcmp(argv[1], "zbar") == 0))
    return Frames(argv[1], argv[2], argc - 3, argv + 3);
  if (argc < 5 || argc > 6) return Usage();
  const std::string op = argv[1];
  const int w = std::atoi(argv[2]);
  const int h = std::atoi(argv[3]);
  const std::string scratch = argc == 6 ? argv[5] : "/tmp";
  if (w < 8 || h < 8 || w > 8192 || h > 8192 || (w | h) & 3) {
    std::fprintf(stderr, "armcost: sides must be multiples of 4 from 8 to 8192\n");
    return 2;
  }
  const size_t pixels = static_cast<size_t>(w) * h;
  uint32_t sum = 0;

  // Inputs first, then the maps (every library is loaded by then), then the
  // measured call between the markers.
  Bitmap* grey = nullptr;
  Bitmap* rgba = nullptr;
  std::vector<uint8_t> src, dst;
  std::string jpeg_path = scratch + "/armcost_" + std::to_string(w) + "x" + std::to_string(h) + ".jpg";
  Buffer* nv21 = nullptr;
  unsigned char* encoded = nullptr;  // jpeg-encode's output (TurboJPEG's block)
  int encoded_size = 0;
  if (op == "scale-grey" || op == "blur" || op == "motion" || op == "qr-cross" || op == "qr-binarise") {
    grey = Scene(w, h, ClrFmt_Gray);
  } else if (op == "rgba-nv21" || op == "scale-rgba" || op == "bright-measure" || op == "bright-gain" ||
             op == "bright-table" || op == "jpeg-encode") {
    rgba = Scene(w, h, ClrFmt_RGBA);
  } else if (op == "nv21-jpeg") {
    Bitmap* scene = Scene(w, h, ClrFmt_RGBA);
    YUVutils::ConvertBitmap_to_YVU420SP(scene, &nv21);
    delete scene;
    if (nv21 == nullptr) return 1;
  } else if (op == "jpeg-decode") {
    Bitmap* scene = Scene(w, h, ClrFmt_RGBA);
    ImageEncoderJPEG encoder;
    const int status = encoder.Encode(scene, jpeg_path.c_str(), 92);
    delete scene;
    if (status != 0) {
      std::fprintf(stderr, "armcost: cannot write %s (status %d)\n", jpeg_path.c_str(), status);
      return 1;
    }
  } else if (op == "memcpy" || op == "read") {
    src.resize(pixels * 4);
    dst.resize(pixels * 4);
    armcost::FillScene(src.data(), w, h, 4, kSeed);
    std::memset(dst.data(), 0, dst.size());
  } else {
    return Usage();
  }
  if (!CopyMaps(argv[4])) {
    std::fprintf(stderr, "armcost: cannot copy /proc/self/maps to %s\n", argv[4]);
    return 1;
  }

  ArmCostBegin();
  if (op == "rgba-nv21") {
    YUVutils::ConvertBitmap_to_YVU420SP(rgba, &nv21);
  } else if (op == "nv21-jpeg") {
    sum = static_cast<uint32_t>(YUVutils::EncodeYVU420spToJpegFile(nv21->GetBufAddr(), w, h, jpeg_path.c_str()));
  } else if (op == "scale-grey") {
    sum = static_cast<uint32_t>(grey->Scale(w / 2, h / 2));
  } else if (op == "scale-rgba") {
    sum = static_cast<uint32_t>(rgba->Scale(w / 2, h / 2));
  } else if (op == "blur") {
    BlurDetector d;
    d.Detect(grey);
    for (int i = 0; i < d.GetSubRectNum(); ++i) sum = sum * 31 + static_cast<uint32_t>(d.GetSubRectLaplaceAveVal()[i]);
  } else if (op == "motion") {
    MotionDetectFeature f;
    f.Detect(grey);
    sum = static_cast<uint32_t>(f.GetTotalSobelPointNum());
  } else if (op == "bright-measure") {
    int b = 0;
    BrightnessTuner::GetAverageBrightness(rgba, b);
    sum = static_cast<uint32_t>(b);
  } else if (op == "bright-gain") {
    BrightnessTuner::SetAverageBrightnessAs(140, 100, rgba);
  } else if (op == "bright-table") {
    BrightnessTuner::SetAverageBrightnessAs(250, 100, rgba);
  } else if (op == "qr-cross") {
    cross_filter(grey);
    cross_filter(grey);
  } else if (op == "qr-binarise") {
    Binarise(grey);
  } else if (op == "jpeg-decode") {
    ImageDecoderJPEG decoder;
    Bitmap* out = nullptr;
    if (decoder.Decode(jpeg_path.c_str(), &out) == 0) rgba = out;
  } else if (op == "jpeg-encode") {
    ImageEncoderJPEG encoder;
    if (encoder.Encode(rgba, encoded, encoded_size, 92) != 0) encoded = nullptr;
  } else if (op == "memcpy") {
    std::memcpy(dst.data(), src.data(), src.size());
  } else if (op == "read") {
    sum = ReadPass(src.data(), src.size());
  }
  ArmCostEnd();

  if (nv21 && op == "rgba-nv21") sum = Checksum(nv21->GetBufAddr(), static_cast<size_t>(nv21->GetSize()));
  if (grey) sum = sum * 31 + Checksum(grey->GetDataAddrReadOnly(), static_cast<size_t>(grey->GetSize()));
  if (rgba) sum = sum * 31 + Checksum(rgba->GetDataAddrReadOnly(), static_cast<size_t>(rgba->GetSize()));
  if (!dst.empty()) sum = sum * 31 + Checksum(dst.data(), dst.size());
  if (encoded) sum = Checksum(encoded, static_cast<size_t>(encoded_size));
  tjFree(encoded);
  std::printf("%s %dx%d %08x\n", op.c_str(), w, h, sum);
  delete grey;
  delete rgba;
  delete nv21;
  if (op == "jpeg-decode" || op == "nv21-jpeg") std::remove(jpeg_path.c_str());
  return 0;
}
