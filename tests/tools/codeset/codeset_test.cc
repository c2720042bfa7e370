// The scored code set: its pictures are the same every run, its truths are
// what zbar reports for a clean code, and on its quick part the library's
// CodeReader reads at least its floor with no false positive and no wrong read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CodeSet.h"
#include "ReaderRun.h"
#include "Score.h"
#include "Symbol.h"
#include "ZxingRun.h"

namespace codeset {
namespace {

constexpr uint64_t kSeed = 24;  // the set's seed, as `codeset gen` uses it

// Every picture of the set's quick part, made once for the whole program.
const std::vector<Picture>& SmallSet() {
  static const std::vector<Picture> pictures = [] {
    std::vector<Picture> out;
    CodeSet set(kBackgroundsDir, kSeed);
    for (size_t i : set.Small()) {
      Picture p;
      std::string error;
      if (!set.Generate(set.Specs()[i], p, error)) {
        ADD_FAILURE() << error;
        return std::vector<Picture>();
      }
      out.push_back(std::move(p));
    }
    return out;
  }();
  return pictures;
}

TEST(CodeSet, SameSeedGivesTheSamePictureAndAnotherSeedAnother) {
  CodeSet a(kBackgroundsDir, kSeed), b(kBackgroundsDir, kSeed), c(kBackgroundsDir, kSeed + 1);
  // Made out of order in `b`, to show that a picture depends on its own seed alone.
  for (size_t i : {size_t{5}, size_t{170}, size_t{2}}) {
    Picture pa, pb, pc;
    std::string error;
    ASSERT_TRUE(a.Generate(a.Specs()[i], pa, error)) << error;
    ASSERT_TRUE(b.Generate(b.Specs()[i], pb, error)) << error;
    ASSERT_TRUE(c.Generate(c.Specs()[i], pc, error)) << error;
    EXPECT_EQ(pa.jpeg, pb.jpeg) << pa.spec.name;
    EXPECT_NE(pa.jpeg, pc.jpeg) << pa.spec.name;
    EXPECT_EQ(TruthLines(pa), TruthLines(pb));
  }
}

bool Is2D(const std::string& symbology) {
  return symbology == "DataMatrix" || symbology == "Aztec" || symbology == "PDF417";
}

// The clean frames hold each symbology, 3-character Code 128 and Code 39
// among them: zbar reads each one's truth exactly, so the truths (check
// digits, start and stop characters) are zbar's own. So it does for the small
// light-on-dark QR codes once their frame is inverted, and for the added 1D
// formats' clean frames (ITF-14's check digit, Codabar's start and stop
// letters, UPC-E's 8 digits). zbar reads none of the added 2D formats.
TEST(CodeSet, CleanFramesReadByZbarAsTheirTruth) {
  CodeSet set(kBackgroundsDir, kSeed);
  std::vector<std::string> kinds;
  int inverted = 0;
  for (const Spec& s : set.Specs()) {
    const bool invert = s.category == "frame-inverted-small";
    if (s.category != "frame-clean" && s.category != "fmt-frame-clean" && !invert) continue;
    Picture p;
    std::string error;
    ASSERT_TRUE(set.Generate(s, p, error)) << error;
    std::vector<uint8_t> grey;
    int w = 0, h = 0;
    ASSERT_TRUE(DecodeJpegGrey(p.jpeg, grey, w, h));
    ASSERT_EQ(w, s.w);
    if (invert) {
      for (uint8_t& v : grey) v = static_cast<uint8_t>(255 - v);
      ++inverted;
    }
    Tally t;
    const std::vector<Read> reads = ZbarRead(grey.data(), w, h);
    Score(p.truths, reads, t);
    const Truth& truth = p.truths.at(0);
    kinds.push_back(truth.symbology + (truth.payload.size() == 3 ? " short" : ""));
    EXPECT_EQ(t.wrong + t.false_pos, 0) << s.name;
    if (Is2D(truth.symbology)) continue;
    EXPECT_EQ(t.read, 1) << s.name << ": " << (reads.empty() ? "nothing" : reads[0].symbology);
  }
  for (const char* k : {"QR-Code", "EAN-13", "CODE-128", "CODE-39", "CODE-128 short", "CODE-39 short", "DataMatrix",
                        "Aztec", "PDF417", "I2/5", "Codabar", "UPC-E"})
    EXPECT_NE(std::count(kinds.begin(), kinds.end(), k), 0) << k;
  EXPECT_EQ(inverted, 12);
}

// Each added format has 30 codes or more over the frames, and the added
// categories come after every first one, so that the first pictures keep
// their names and seeds.
TEST(CodeSet, AddedFormatsComeAfterTheFirstCategoriesWithThirtyFramesEach) {
  CodeSet set(kBackgroundsDir, kSeed);
  const std::vector<Spec>& specs = set.Specs();
  const auto first_added =
      std::find_if(specs.begin(), specs.end(), [](const Spec& s) { return s.category.compare(0, 4, "fmt-") == 0; });
  ASSERT_NE(first_added, specs.end());
  EXPECT_EQ(first_added - specs.begin(), 370);
  EXPECT_TRUE(
      std::all_of(first_added, specs.end(), [](const Spec& s) { return s.category.compare(0, 4, "fmt-") == 0; }));
  std::map<std::string, int> frames;
  for (auto it = first_added; it != specs.end(); ++it) {
    if (it->category.compare(0, 10, "fmt-frame-") != 0) continue;
    Picture p;
    std::string error;
    ASSERT_TRUE(set.Generate(*it, p, error)) << error;
    ASSERT_EQ(p.truths.size(), 1u) << it->name;
    ++frames[p.truths[0].symbology];
  }
  EXPECT_EQ(frames.size(), 6u);
  for (const auto& f : frames) EXPECT_GE(f.second, 30) << f.first;
}

// A GS1 element string as a reader reports it: no leading FNC1, a GS after
// an element of variable length (batch 10) but not after a fixed one (GTIN
// 01, date 17, weight 3103) nor after the last.
TEST(CodeSet, Gs1DataMatrixPayloadSeparatesOnlyVariableElements) {
  Symbol s;
  ASSERT_TRUE(MakeGs1DataMatrix(
      {{"01", "09501101530003"}, {"10", "AB12"}, {"17", "261231"}, {"3103", "000250"}, {"21", "XYZ9"}}, s));
  EXPECT_EQ(s.payload, std::string("0109501101530003"
                                   "10AB12\x1d"
                                   "17261231"
                                   "3103000250"
                                   "21XYZ9"));
  EXPECT_EQ(s.symbology, "DataMatrix");
  EXPECT_FALSE(s.linear);
  EXPECT_EQ(s.cols, s.rows);  // zint's default: square sizes
}

// zint's module rows come out as printed, neither mirrored nor transposed:
// Data Matrix's solid sides on the left and the bottom, its alternating ones
// on the top and the right; each PDF417 row begins with the start pattern
// (8 dark modules, 1 light, 1 dark, 1, 1, 1, 1 and 3 light) and is drawn 3
// modules high.
TEST(CodeSet, TwoDimensionalModulesComeOutAsPrinted) {
  Symbol dm;
  ASSERT_TRUE(MakeSymbol(Kind::DataMatrix, "HELLO WORLD 12345", 0, dm));
  for (int i = 0; i < dm.rows; ++i) {
    EXPECT_TRUE(dm.Dark(0, i)) << "left, row " << i;
    EXPECT_EQ(dm.Dark(dm.cols - 1, i), i % 2 == 1) << "right, row " << i;
  }
  for (int i = 0; i < dm.cols; ++i) {
    EXPECT_TRUE(dm.Dark(i, dm.rows - 1)) << "bottom, column " << i;
    EXPECT_EQ(dm.Dark(i, 0), i % 2 == 0) << "top, column " << i;
  }
  Symbol pdf;
  ASSERT_TRUE(MakeSymbol(Kind::Pdf417, "M1DOE/JOHN            EABC123 LHRJFKBA 0175", 0, pdf));
  EXPECT_EQ(pdf.row_height, 3);
  const char* const start = "11111111010101000";
  for (int r = 0; r < pdf.rows; ++r)
    for (int c = 0; c < 17; ++c) EXPECT_EQ(pdf.Dark(c, r), start[c] == '1') << "row " << r << ", column " << c;
}

// A read scores by symbology, bytes and, when the reader gives it, place: on
// a code but not the code's own symbology and bytes it is a wrong read (a
// UPC-E reported as the EAN-13 it expands to); elsewhere, a false positive.
TEST(CodeSet, ScoreCountsAReadOnACodesPlaceAsWrong) {
  Truth upce;
  upce.symbology = "UPC-E";
  upce.payload = "01234565";
  const double quad[8] = {100, 100, 200, 110, 195, 150, 95, 140};  // a slanted box
  std::copy(quad, quad + 8, upce.quad);
  auto read = [](const char* symbology, const char* payload, double cx, double cy) {
    Read r;
    r.symbology = symbology;
    r.payload = payload;
    if (cx >= 0) {
      r.placed = true;
      const double q[8] = {cx - 5, cy - 2, cx + 5, cy - 2, cx + 5, cy + 2, cx - 5, cy + 2};
      std::copy(q, q + 8, r.quad);
    }
    return r;
  };
  struct Case {
    const char* what;
    std::vector<Read> reads;
    int read, wrong, false_pos;
  };
  const Case cases[] = {
      {"its own symbology and bytes", {read("UPC-E", "01234565", 150, 125)}, 1, 0, 0},
      {"unplaced, as before", {read("UPC-E", "01234565", -1, 0)}, 1, 0, 0},
      {"the EAN-13 expansion on it", {read("EAN-13", "0012345000065", 150, 125)}, 0, 1, 0},
      {"the EAN-13 expansion elsewhere", {read("EAN-13", "0012345000065", 400, 125)}, 0, 0, 1},
      {"the EAN-13 expansion, unplaced", {read("EAN-13", "0012345000065", -1, 0)}, 0, 0, 1},
      {"just past its slanted right side", {read("EAN-13", "0012345000065", 198.5, 145)}, 0, 0, 1},
      {"other bytes, elsewhere", {read("UPC-E", "07654325", 400, 125)}, 0, 1, 0},
      {"read twice", {read("UPC-E", "01234565", 150, 125), read("UPC-E", "01234565", 150, 125)}, 1, 0, 1},
  };
  for (const Case& c : cases) {
    Tally t;
    Score({upce}, c.reads, t);
    EXPECT_EQ(t.read, c.read) << c.what;
    EXPECT_EQ(t.wrong, c.wrong) << c.what;
    EXPECT_EQ(t.false_pos, c.false_pos) << c.what;
  }
}

// The helper's child process, played by shell scripts: its lines parsed
// (a malformed one left out), an abort and a refusal told apart from a read.
TEST(CodeSet, ZxingChildProcessOutcomes) {
  const std::string dir = std::string(CODESET_OUT_DIR) + "-zxing";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  auto use_script = [&](const char* name, const char* body) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    setenv("CODESET_ZXING", path.c_str(), 1);
  };
  struct Case {
    const char* name;
    const char* body;
    ZxingOutcome outcome;
    size_t reads;
  };
  const Case cases[] = {
      {"reads", "printf 'QR-Code\\t6869\\t1\\t2\\t3\\t4\\t5\\t6\\t7\\t8\\nI2/5\\tzz\\t0\\t0\\n'", ZxingOutcome::Read,
       1},
      {"none", "exit 0", ZxingOutcome::Read, 0},
      {"aborts", "printf 'QR-Code\\t6869\\t1\\t2\\t3\\t4\\t5\\t6\\t7\\t8\\n'; kill -ABRT $$", ZxingOutcome::Aborted, 0},
      {"refuses", "exit 1", ZxingOutcome::Failed, 0},
  };
  for (const Case& c : cases) {
    use_script(c.name, c.body);
    EXPECT_TRUE(HaveZxing());
    std::vector<Read> reads;
    double cpu_ms = -1;
    EXPECT_EQ(ZxingRead("picture.jpg", 30, reads, cpu_ms), c.outcome) << c.name;
    ASSERT_EQ(reads.size(), c.reads) << c.name;
    EXPECT_GE(cpu_ms, 0) << c.name;
    if (c.reads == 0) continue;
    EXPECT_EQ(reads[0].symbology, "QR-Code");
    EXPECT_EQ(reads[0].payload, "hi");
    EXPECT_TRUE(reads[0].placed);
    EXPECT_EQ(reads[0].quad[0], 1);
    EXPECT_EQ(reads[0].quad[7], 8);
  }
  setenv("CODESET_ZXING", (dir + "/no-such-helper").c_str(), 1);
  EXPECT_FALSE(HaveZxing());
  std::vector<Read> reads;
  double cpu_ms = 0;
  EXPECT_EQ(ZxingRead("picture.jpg", 30, reads, cpu_ms), ZxingOutcome::Failed);
  unsetenv("CODESET_ZXING");
}

TEST(CodeSet, TruthFileKeepsEveryByte) {
  std::string back;
  const std::string bytes("a\0\n\t\xff", 5);
  ASSERT_TRUE(Unhex(Hex(bytes), back));
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(Unhex("abc", back));
  EXPECT_FALSE(Unhex("zz", back));
}

// Control and non-ASCII bytes as \\xNN.
std::string Printable(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    char buf[8];
    std::snprintf(buf, sizeof buf, (c >= 32 && c < 127 && c != '\\') ? "%c" : "\\x%02x", c);
    s += buf;
  }
  return s;
}

// One way of reading over the quick part: zbar alone (-1) or the reader at
// an effort (0 fast, 1 thorough). `bad` gets every picture with a false
// positive or a wrong read, with what was read.
Tally ReadQuickPart(int method, std::vector<std::string>& bad) {
  Tally all;
  for (const Picture& p : SmallSet()) {
    std::vector<uint8_t> grey;
    int w = 0, h = 0;
    if (!DecodeJpegGrey(p.jpeg, grey, w, h)) {
      bad.push_back(p.spec.name + ": cannot decode it");
      continue;
    }
    std::vector<Read> reads;
    if (method < 0)
      reads = ZbarRead(grey.data(), w, h);
    else if (!ReaderRead(method, grey.data(), w, h, reads))
      bad.push_back(p.spec.name + ": the reader refused it");
    Tally t;
    Score(p.truths, reads, t);
    if (t.false_pos || t.wrong) {
      std::string line = p.spec.name + ":";
      for (const Read& r : reads) line += " " + r.symbology + ":" + Printable(r.payload);
      bad.push_back(line);
    }
    all.Add(t);
  }
  return all;
}

std::string Lines(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& l : v) s += l + "\n";
  return s;
}

// Also writes the quick part to the build tree, to look at.
TEST(CodeSet, QuickPartHoldsEveryKindOfPictureAndZbarMissesSome) {
  std::error_code ec;
  std::filesystem::remove_all(CODESET_OUT_DIR, ec);
  std::filesystem::create_directories(CODESET_OUT_DIR, ec);
  std::string truth = TruthHeader();
  std::vector<std::string> categories;
  for (const Picture& p : SmallSet()) {
    WriteFile(std::string(CODESET_OUT_DIR) + "/" + p.spec.name, p.jpeg);
    truth += TruthLines(p);
    if (std::find(categories.begin(), categories.end(), p.spec.category) == categories.end())
      categories.push_back(p.spec.category);
  }
  WriteFile(std::string(CODESET_OUT_DIR) + "/truth.tsv", std::vector<uint8_t>(truth.begin(), truth.end()));
  EXPECT_EQ(categories.size(), 23u);

  std::vector<std::string> bad;
  const Tally z = ReadQuickPart(-1, bad);
  std::printf("quick part: %d pictures, %d codes; zbar alone read %d, %d wrong, %d false positives\n", z.pictures,
              z.codes, z.read, z.wrong, z.false_pos);
  EXPECT_GE(z.codes, 30);
  // Inverted codes and 1D codes at an angle are beyond zbar alone.
  EXPECT_LT(z.read, z.codes);
}

// Floors measured on the quick part (see scripts/codeset.sh for the whole set):
// of its 53 codes the reader reads 46 fast and 51 thorough, the 3-character
// codes, the small inverted QR code in a 1080p frame and the added formats'
// 2D symbols among them. A wrong read anywhere fails.
constexpr int kFastFloor = 46;
constexpr int kThoroughFloor = 51;

TEST(CodeSet, ReaderReachesItsFloorsWithNoFalsePositiveAndNoWrongRead) {
  if (!HaveReader()) GTEST_SKIP() << "this build has no CodeReader";
  for (int effort = 0; effort < 2; ++effort) {
    std::vector<std::string> bad;
    const Tally t = ReadQuickPart(effort, bad);
    std::printf("%s: read %d of %d codes\n", effort ? "thorough" : "fast", t.read, t.codes);
    EXPECT_TRUE(bad.empty()) << (effort ? "thorough" : "fast") << ":\n" << Lines(bad);
    EXPECT_GE(t.read, effort ? kThoroughFloor : kFastFloor) << (effort ? "thorough" : "fast");
  }
}

}  // namespace
}  // namespace codeset
