// Writes the 1920 x 1080 grey frames that scripts/arm-cost.sh reads the
// preview rows on, as binary PGM files. Made on the build host (the code-free
// pictures need the code set's JPEG backgrounds), so that the armhf and arm64
// harnesses read the very same bytes.
//   armcost_frames OUTDIR codes        preview-qr3, preview-ean2, preview-qr-large, preview-dm3
//   armcost_frames OUTDIR free NAME... the code set's pictures NAME (e.g.
//                                      free-texture-01), scaled to 1080p
//   armcost_frames OUTDIR free-all     every code-free picture of the set
// Prints one line per frame: file, mean absolute gradient (how textured), and
// what CodeReader (fast) reads in it; a code frame that it cannot read fails.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "CodeSet.h"
#include "Image.h"
#include "Symbol.h"
#include "TavoCamImgSDK/CodeReader.h"
#include "reader_test_util.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr uint64_t kSetSeed = 24;  // the scored set's default seed (tools/codeset)

using readertest::Grey;

// A lens's softness: one 1-2-1 pass each way.
void Soften(Grey* g) {
  std::vector<uint8_t> row(static_cast<size_t>(g->w));
  for (int y = 0; y < g->h; ++y) {
    uint8_t* p = &g->at(0, y);
    for (int x = 0; x < g->w; ++x) row[x] = p[x];
    for (int x = 1; x + 1 < g->w; ++x) p[x] = static_cast<uint8_t>((row[x - 1] + 2 * row[x] + row[x + 1] + 2) / 4);
  }
  std::vector<uint8_t> col(static_cast<size_t>(g->h));
  for (int x = 0; x < g->w; ++x) {
    for (int y = 0; y < g->h; ++y) col[y] = g->at(x, y);
    for (int y = 1; y + 1 < g->h; ++y)
      g->at(x, y) = static_cast<uint8_t>((col[y - 1] + 2 * col[y] + col[y + 1] + 2) / 4);
  }
}

double MeanGradient(const Grey& g) {
  double sum = 0;
  for (int y = 0; y + 1 < g.h; ++y)
    for (int x = 0; x + 1 < g.w; ++x)
      sum += std::abs(g.at(x + 1, y) - g.at(x, y)) + std::abs(g.at(x, y + 1) - g.at(x, y));
  return sum / (static_cast<double>(g.w - 1) * (g.h - 1));
}

std::string Reads(const Grey& g) {
  TavoCamImgSDK::CodeReader reader;
  if (reader.ReadLuma(g.p.data(), g.w, g.h, g.w, g.p.size()) != TavoCamImgSDK::CodeReader_Ok) return "error";
  std::string out;
  for (int i = 0; i < reader.GetCount(); ++i) out += std::string(i ? " " : "") + reader.GetSymbology(i);
  return out.empty() ? "-" : out;
}

bool WritePgm(const std::string& path, const Grey& g) {
  const std::string head = "P5\n" + std::to_string(g.w) + " " + std::to_string(g.h) + "\n255\n";
  std::vector<uint8_t> bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), g.p.begin(), g.p.end());
  return codeset::WriteFile(path, bytes);
}

bool Emit(const std::string& dir, const std::string& name, const Grey& g, bool needs_code) {
  const std::string reads = Reads(g);
  std::printf("%s.pgm  gradient %.2f  reads %s\n", name.c_str(), MeanGradient(g), reads.c_str());
  if (!WritePgm(dir + "/" + name + ".pgm", g)) {
    std::fprintf(stderr, "armcost_frames: cannot write %s/%s.pgm\n", dir.c_str(), name.c_str());
    return false;
  }
  if (needs_code && reads == "-") {
    std::fprintf(stderr, "armcost_frames: the code in %s is not read\n", name.c_str());
    return false;
  }
  return true;
}

// A code drawn into a textured scene, slightly turned, then softened and
// given sensor noise.
Grey CodeFrame(const Grey& code, double scale, double degrees, unsigned seed) {
  Grey g = readertest::Scene(kW, kH, seed);
  std::mt19937 rng(seed);
  const double cx = kW * (0.35 + 0.3 * (rng() % 1000) / 1000.0), cy = kH * (0.4 + 0.2 * (rng() % 1000) / 1000.0);
  readertest::Draw(&g, code, scale, degrees, cx, cy, 30, 225);
  Soften(&g);
  readertest::AddNoise(&g, 2.0, seed + 1);
  return g;
}

// One picture of the set, its centre cut to 16:9, scaled to 1080p, its luma.
bool FreeFrame(codeset::CodeSet& set, const codeset::Spec& spec, Grey& out) {
  codeset::Picture p;
  std::string error;
  if (!set.Generate(spec, p, error)) {
    std::fprintf(stderr, "armcost_frames: %s\n", error.c_str());
    return false;
  }
  const codeset::Image rgb = codeset::DecodeJpeg(p.jpeg, 0);
  if (rgb.w == 0) return false;
  double sw = rgb.w, sh = rgb.h;
  if (sw * kH > sh * kW)
    sw = sh * kW / kH;
  else
    sh = sw * kH / kW;
  const codeset::Image im = codeset::Resample(rgb, (rgb.w - sw) / 2, (rgb.h - sh) / 2, sw, sh, kW, kH);
  out = Grey(kW, kH, 0);
  for (size_t i = 0; i < out.p.size(); ++i) {
    const uint8_t* c = &im.px[i * 3];
    out.p[i] = static_cast<uint8_t>((77 * c[0] + 150 * c[1] + 29 * c[2] + 128) >> 8);
  }
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: armcost_frames OUTDIR codes | free NAME... | free-all\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string dir = argv[1], what = argv[2];
  if (what == "codes") {
    const Grey qr = readertest::QrModules("https://tavo.example/preview?frame=0001");
    const Grey qr_large = readertest::QrModules("TAVO PREVIEW 2026-12-14 AIMED");
    bool ok = Emit(dir, "preview-qr3", CodeFrame(qr, 3, 4, 31), true);
    ok = Emit(dir, "preview-ean2", CodeFrame(readertest::Ean13("4006381333931", 35), 2, -3, 32), true) && ok;
    ok = Emit(dir, "preview-qr-large", CodeFrame(qr_large, kH / 3.0 / qr_large.w, 7, 33), true) && ok;
    codeset::Symbol dm;
    if (!codeset::MakeSymbol(codeset::Kind::DataMatrix, "TAVO-DM 2027-01-05 LOT 4471", 0, dm)) return 1;
    Grey dm_modules(dm.cols, dm.rows, 255);
    for (int r = 0; r < dm.rows; ++r)
      for (int c = 0; c < dm.cols; ++c)
        if (dm.Dark(c, r)) dm_modules.at(c, r) = 0;
    ok = Emit(dir, "preview-dm3", CodeFrame(dm_modules, 3, 5, 34), true) && ok;
    return ok ? 0 : 1;
  }
  if (what != "free" && what != "free-all") return Usage();
  codeset::CodeSet set(codeset::kBackgroundsDir, kSetSeed);
  int written = 0;
  for (const codeset::Spec& spec : set.Specs()) {
    if (spec.category.compare(0, 5, "free-") != 0) continue;
    const std::string name = spec.name.substr(0, spec.name.rfind('.'));
    if (what == "free" && std::find(argv + 3, argv + argc, name) == argv + argc) continue;
    Grey g;
    if (!FreeFrame(set, spec, g) || !Emit(dir, name, g, false)) return 1;
    ++written;
  }
  if (what == "free" && written != argc - 3) {
    std::fprintf(stderr, "armcost_frames: not every name is a code-free picture of the set\n");
    return 1;
  }
  return 0;
}
