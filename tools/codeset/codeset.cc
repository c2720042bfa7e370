// The scored code set: generates it, and scores zbar alone, ZXing-C++ and the
// library's CodeReader (both efforts) on it, per category.
//   codeset gen OUTDIR [--small] [--only CATEGORY-PREFIX] [--seed N] [--backgrounds DIR]
//   codeset score DIR [--methods zbar,zxing,fast,preview,preview3,thorough] [--misses] [--passes]
// zxing runs the codeset-zxing helper per picture in a child process, killed
// after 30 s; the score counts the pictures where it aborted or timed out
// (their codes count as missed).
// previewN (N from 2 to 9) reads each picture as N frames of a still view
// on one preview reader, and scores the last (what the preview's work bound
// left in one frame is read in the next).
// --passes adds, per category, the codes the preview census proposed no
// region for (the centre of the code in none), and the codes each pass of the thorough reader
// found first. The score ends with the codes read by kind (symbology, and
// short 1D codes of 3 characters apart).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CodeSet.h"
#include "ReaderRun.h"
#include "Score.h"
#include "ZxingRun.h"

using namespace codeset;

namespace {

constexpr uint64_t kDefaultSeed = 24;
constexpr double kZxingLimitS = 30;

// previewN's N (preview alone: 1), 0 for any other method.
int PreviewFrames(const std::string& m) {
  if (m == "preview") return 1;
  return m.size() == 8 && m.compare(0, 7, "preview") == 0 && m[7] >= '2' && m[7] <= '9' ? m[7] - '0' : 0;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: codeset gen OUTDIR [--small] [--only CATEGORY-PREFIX] [--seed N] [--backgrounds DIR]\n"
      "       codeset score DIR [--methods zbar,zxing,fast,preview,preview3,thorough] [--misses] [--passes]\n");
  return 2;
}

// Generates the chosen pictures one at a time, writing each JPEG before making the next, and
// collects their truth lines in memory. truth.tsv is written last, so a run that stops early
// leaves pictures without a new truth file. An option that lacks its value falls through to the
// usage message.
int Gen(int argc, char** argv) {
  if (argc < 1) return Usage();
  const std::string out = argv[0];
  bool small = false;
  std::string only;
  uint64_t seed = kDefaultSeed;
  std::string backgrounds = kBackgroundsDir;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--small"))
      small = true;
    else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
      only = argv[++i];
    else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
      seed = std::strtoull(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--backgrounds") && i + 1 < argc)
      backgrounds = argv[++i];
    else
      return Usage();
  }
  CodeSet set(backgrounds, seed);
  // Holds indices into set.Specs(), so the small set and the full set go through the same filter
  // and loop.
  std::vector<size_t> which;
  if (small)
    which = set.Small();
  else
    for (size_t i = 0; i < set.Specs().size(); ++i) which.push_back(i);
  // Keeps the categories that begin with the given text, so "fr" keeps both "frame" and "free"
  // ones. It narrows the small set too when both options are given.
  if (!only.empty())
    which.erase(std::remove_if(which.begin(), which.end(),
                               [&](size_t i) { return set.Specs()[i].category.compare(0, only.size(), only) != 0; }),
                which.end());
  std::string truth = TruthHeader();
  int codes = 0;
  for (size_t i : which) {
    Picture p;
    std::string error;
    if (!set.Generate(set.Specs()[i], p, error)) {
      std::fprintf(stderr, "codeset: %s\n", error.c_str());
      return 1;
    }
    if (!WriteFile(out + "/" + p.spec.name, p.jpeg)) {
      std::fprintf(stderr, "codeset: cannot write %s/%s\n", out.c_str(), p.spec.name.c_str());
      return 1;
    }
    truth += TruthLines(p);
    codes += static_cast<int>(p.truths.size());
  }
  if (!WriteFile(out + "/truth.tsv", std::vector<uint8_t>(truth.begin(), truth.end()))) {
    std::fprintf(stderr, "codeset: cannot write %s/truth.tsv\n", out.c_str());
    return 1;
  }
  std::printf("codeset: %zu pictures, %d codes in %s\n", which.size(), codes, out.c_str());
  return 0;
}

// One picture of truth.tsv with all its codes; truths stays empty for a picture that holds none.
struct Entry {
  std::string file, category;
  std::vector<Truth> truths;
};

// Rebuilds the pictures from tab-separated lines of 12 fields: file, category, symbology, payload
// in hex and 8 corner coordinates. A line with another field count or bad hex fails the whole
// load, and entries may then be partly filled.
bool LoadTruth(const std::string& dir, std::vector<Entry>& entries) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(dir + "/truth.tsv", bytes)) return false;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ls(line);
    std::string field;
    while (std::getline(ls, field, '\t')) f.push_back(field);
    if (f.size() != 12) return false;
    // Only the last entry is compared, so the lines of one picture must be adjacent; three lines
    // in a row for one file give one entry with three truths.
    if (entries.empty() || entries.back().file != f[0]) entries.push_back({f[0], f[1], {}});
    // A dash marks a picture without codes. Its entry is kept, so that reads on it still count as
    // false positives.
    if (f[2] == "-") continue;
    Truth t;
    t.symbology = f[2];
    if (!Unhex(f[3], t.payload)) return false;
    for (int i = 0; i < 8; ++i) t.quad[i] = std::atof(f[4 + i].c_str());
    entries.back().truths.push_back(t);
  }
  return true;
}

// Keeps payloads on one line of the terminal: a newline after "A" prints as A\x0a. The loop
// variable is unsigned so that bytes from 128 up format as two hex digits and not as a
// sign-extended int.
std::string Printable(const std::string& s) {
  std::string o;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127)
      o += static_cast<char>(c);
    else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      o += b;
    }
  }
  return o;
}

int ScoreDir(int argc, char** argv) {
  if (argc < 1) return Usage();
  const std::string dir = argv[0];
  std::string methods = "zbar,fast,thorough";
  bool misses = false, passes = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--methods") && i + 1 < argc)
      methods = argv[++i];
    else if (!std::strcmp(argv[i], "--misses"))
      misses = true;
    else if (!std::strcmp(argv[i], "--passes"))
      passes = true;
    else
      return Usage();
  }
  std::vector<std::string> names;
  {
    std::stringstream ms(methods);
    std::string m;
    while (std::getline(ms, m, ','))
      if (m == "zbar" || ((m == "fast" || m == "thorough" || PreviewFrames(m)) && HaveReader()) ||
          (m == "zxing" && HaveZxing()))
        names.push_back(m);
      else if (m == "zxing")
        std::fprintf(stderr,
                     "codeset: ZXing-C++ is not available (install libzxing-dev and build again); 'zxing' skipped\n");
      else if (m == "fast" || m == "thorough" || PreviewFrames(m))
        std::fprintf(stderr, "codeset: this build has no CodeReader; '%s' skipped\n", m.c_str());
      else
        return Usage();
  }
  if (names.empty()) return Usage();
  std::vector<Entry> entries;
  if (!LoadTruth(dir, entries)) {
    std::fprintf(stderr, "codeset: %s/truth.tsv: cannot read it\n", dir.c_str());
    return 1;
  }
  const size_t nm = names.size();
  std::vector<std::string> order;
  std::map<std::string, std::vector<Tally>> tallies;
  std::vector<std::vector<std::pair<double, std::string>>> ratios(nm);  // per picture, against zbar
  std::vector<std::string> pass_order;
  std::map<std::string, std::map<std::string, int>> by_pass;  // category -> pass -> codes
  std::map<std::string, std::vector<std::pair<int, int>>> by_kind;  // kind -> per method: codes, read
  std::map<std::string, int> census_codes, census_missed;  // category -> codes, codes without a region
  if (passes) ReaderTracePasses();
  int refused = 0, zxing_aborted = 0, zxing_timed_out = 0, zxing_failed = 0;
  for (const Entry& e : entries) {
    std::vector<uint8_t> jpeg, grey;
    int w = 0, h = 0;
    if (!ReadFile(dir + "/" + e.file, jpeg) || !DecodeJpegGrey(jpeg, grey, w, h)) {
      std::fprintf(stderr, "codeset: %s/%s: cannot read it\n", dir.c_str(), e.file.c_str());
      return 1;
    }
    if (!tallies.count(e.category)) order.push_back(e.category), tallies[e.category].resize(nm);
    std::vector<double> ms(nm);
    for (size_t m = 0; m < nm; ++m) {
      std::vector<Read> reads;
      const double t0 = ThreadCpuMs();
      double child_ms = -1;
      if (names[m] == "zbar") {
        reads = ZbarRead(grey.data(), w, h);
      } else if (names[m] == "zxing") {
        switch (ZxingRead(dir + "/" + e.file, kZxingLimitS, reads, child_ms)) {
          case ZxingOutcome::Read: break;
          case ZxingOutcome::Aborted: ++zxing_aborted; break;
          case ZxingOutcome::TimedOut: ++zxing_timed_out; break;
          case ZxingOutcome::Failed: ++zxing_failed; break;
        }
      } else if (!ReaderRead(names[m] == "thorough"    ? 1
                             : PreviewFrames(names[m]) ? 1 + PreviewFrames(names[m])
                                                       : 0,
                             grey.data(), w, h, reads))
        ++refused;
      ms[m] = child_ms >= 0 ? child_ms : ThreadCpuMs() - t0;
      Tally t;
      std::vector<bool> matched, found;
      Score(e.truths, reads, t, &matched, &found);
      for (size_t i = 0; i < e.truths.size(); ++i) {
        auto& k = by_kind[KindOf(e.truths[i])];
        k.resize(nm);
        ++k[m].first;
        k[m].second += found[i] ? 1 : 0;
      }
      if (passes && names[m] == "preview") {
        for (const Truth& truth : e.truths) {
          double cx = 0, cy = 0;
          for (int k = 0; k < 4; ++k) cx += truth.quad[2 * k] / 4.0, cy += truth.quad[2 * k + 1] / 4.0;
          bool in = false;
          for (const Box& b : ReaderCensus()) in = in || (cx >= b.x0 && cx < b.x1 && cy >= b.y0 && cy < b.y1);
          census_codes[e.category] += 1;
          if (!in) census_missed[e.category] += 1;
        }
      }
      if (passes && names[m] == "thorough")
        for (size_t i = 0; i < reads.size(); ++i) {
          if (!matched[i]) continue;
          const std::string& p = reads[i].pass.empty() ? std::string("?") : reads[i].pass;
          if (std::find(pass_order.begin(), pass_order.end(), p) == pass_order.end()) pass_order.push_back(p);
          ++by_pass[e.category][p];
        }
      t.cpu_ms = ms[m];
      tallies[e.category][m].Add(t);
      if (misses && (t.read < t.codes || t.wrong || t.false_pos)) {
        std::printf("%-9s %-28s read %d/%d wrong %d fp %d:", names[m].c_str(), e.file.c_str(), t.read, t.codes, t.wrong,
                    t.false_pos);
        for (const Read& r : reads) std::printf(" %s:%s", r.symbology.c_str(), Printable(r.payload).c_str());
        std::printf("\n");
      }
    }
    if (names[0] == "zbar" && ms[0] > 0)
      for (size_t m = 1; m < nm; ++m) ratios[m].emplace_back(ms[m] / ms[0], e.file);
  }

  std::printf("%-20s %4s %5s", "category", "pics", "codes");
  for (const std::string& n : names) std::printf(" | %-8s %4s %5s %3s %7s", n.c_str(), "read", "wrong", "fp", "cpu ms");
  std::printf("\n");
  auto row = [&](const std::string& label, const std::vector<Tally>& t) {
    std::printf("%-20s %4d %5d", label.c_str(), t[0].pictures, t[0].codes);
    for (size_t m = 0; m < nm; ++m)
      std::printf(" | %-8s %4d %5d %3d %7.0f", "", t[m].read, t[m].wrong, t[m].false_pos, t[m].cpu_ms);
    std::printf("\n");
  };
  std::map<std::string, std::vector<Tally>> groups;
  std::vector<Tally> all(nm);
  for (const std::string& c : order) {
    row(c, tallies[c]);
    const std::string g = c.substr(0, c.find('-'));
    groups[g].resize(nm);
    for (size_t m = 0; m < nm; ++m) groups[g][m].Add(tallies[c][m]), all[m].Add(tallies[c][m]);
  }
  std::printf("\n");
  for (const char* g : {"frame", "photo", "free"})
    if (groups.count(g)) row(std::string(g) + " (all)", groups[g]);
  row("total", all);
  for (size_t m = 0; m < nm; ++m)
    std::printf("%-9s read %d of %d codes (%.1f%%), %d wrong, %d false positives\n", names[m].c_str(), all[m].read,
                all[m].codes, all[m].codes ? 100.0 * all[m].read / all[m].codes : 0.0, all[m].wrong, all[m].false_pos);
  std::printf("\n%-20s %5s", "kind", "codes");
  for (const std::string& n : names) std::printf(" | %-8s %4s", n.c_str(), "read");
  std::printf("\n");
  for (const auto& k : by_kind) {
    std::printf("%-20s %5d", k.first.c_str(), k.second[0].first);
    for (size_t m = 0; m < nm; ++m) std::printf(" | %-8s %4d", "", k.second[m].second);
    std::printf("\n");
  }
  std::printf("\n");
  for (size_t m = 1; m < nm; ++m) {
    auto& r = ratios[m];
    if (r.empty()) continue;
    std::sort(r.begin(), r.end());
    std::printf("%-9s CPU time / zbar's per picture: median %.2fx, max %.2fx (%s)\n", names[m].c_str(),
                r[r.size() / 2].first, r.back().first, r.back().second.c_str());
  }
  if (!by_pass.empty()) {
    // The reader's own order, then any other name.
    static const char* const kOrder[] = {"reduced",  "plain",       "halved", "sharpened",
                                         "inverted", "thresholded", "angled", "zoom"};
    auto rank = [](const std::string& p) {
      for (size_t i = 0; i < sizeof kOrder / sizeof kOrder[0]; ++i)
        if (p == kOrder[i]) return i;
      return sizeof kOrder / sizeof kOrder[0];
    };
    std::stable_sort(pass_order.begin(), pass_order.end(),
                     [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    std::printf("\ncodes read by thorough, by the pass that found them first\n%-20s", "category");
    for (const std::string& p : pass_order) std::printf(" %10s", p.c_str());
    std::printf("\n");
    std::map<std::string, int> total;
    for (const std::string& c : order) {
      std::printf("%-20s", c.c_str());
      for (const std::string& p : pass_order) {
        const int n = by_pass[c][p];
        total[p] += n;
        std::printf(" %10d", n);
      }
      std::printf("\n");
    }
    std::printf("%-20s", "total");
    for (const std::string& p : pass_order) std::printf(" %10d", total[p]);
    std::printf("\n");
  }
  if (!census_codes.empty()) {
    std::printf("\ncodes the preview census proposed no region for\n%-20s %5s %7s\n", "category", "codes", "missed");
    int codes = 0, missed = 0;
    for (const std::string& c : order) {
      if (!census_codes[c]) continue;
      std::printf("%-20s %5d %7d\n", c.c_str(), census_codes[c], census_missed[c]);
      codes += census_codes[c], missed += census_missed[c];
    }
    std::printf("%-20s %5d %7d\n", "total", codes, missed);
  }
  if (refused) std::printf("reader refused %d reads\n", refused);
  if (std::find(names.begin(), names.end(), "zxing") != names.end())
    std::printf("zxing aborted on %d pictures, timed out (%.0f s) on %d, failed on %d\n", zxing_aborted, kZxingLimitS,
                zxing_timed_out, zxing_failed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Both commands get their arguments shifted by two, so their argv[0] is the directory and not
  // the program name.
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  if (cmd == "gen") return Gen(argc - 2, argv + 2);
  if (cmd == "score") return ScoreDir(argc - 2, argv + 2);
  return Usage();
}
