// The scored code set: its pictures are the same every run, its truths are
// what zbar reports for a clean code, and on its quick part the library's
// CodeReader reads at least its floor with no false positive and no wrong read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "CodeSet.h"
#include "ReaderRun.h"
#include "Score.h"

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

// The clean frames hold each symbology, 3-character Code 128 and Code 39
// among them: zbar reads each one's truth exactly, so the truths (check
// digits, start and stop characters) are zbar's own. So it does for the small
// light-on-dark QR codes once their frame is inverted.
TEST(CodeSet, CleanFramesReadByZbarAsTheirTruth) {
  CodeSet set(kBackgroundsDir, kSeed);
  std::vector<std::string> kinds;
  int inverted = 0;
  for (const Spec& s : set.Specs()) {
    const bool invert = s.category == "frame-inverted-small";
    if (s.category != "frame-clean" && !invert) continue;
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
    EXPECT_EQ(t.read, 1) << s.name << ": " << (reads.empty() ? "nothing" : reads[0].symbology);
    EXPECT_EQ(t.wrong + t.false_pos, 0) << s.name;
    const Truth& truth = p.truths.at(0);
    kinds.push_back(truth.symbology + (truth.payload.size() == 3 ? " short" : ""));
  }
  for (const char* k : {"QR-Code", "EAN-13", "CODE-128", "CODE-39", "CODE-128 short", "CODE-39 short"})
    EXPECT_NE(std::count(kinds.begin(), kinds.end(), k), 0) << k;
  EXPECT_EQ(inverted, 12);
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
  EXPECT_EQ(categories.size(), 20u);

  std::vector<std::string> bad;
  const Tally z = ReadQuickPart(-1, bad);
  std::printf("quick part: %d pictures, %d codes; zbar alone read %d, %d wrong, %d false positives\n", z.pictures,
              z.codes, z.read, z.wrong, z.false_pos);
  EXPECT_GE(z.codes, 30);
  // Inverted codes and 1D codes at an angle are beyond zbar alone.
  EXPECT_LT(z.read, z.codes);
}

// Floors measured on the quick part (see scripts/codeset.sh for the whole set):
// of its 37 codes the reader reads 34 fast and 36 thorough, the 3-character
// codes and the small inverted QR code in a 1080p frame among them.
constexpr int kFastFloor = 34;
constexpr int kThoroughFloor = 36;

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
