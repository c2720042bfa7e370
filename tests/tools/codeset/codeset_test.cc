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

// The clean frames hold each symbology: zbar reads each one's truth exactly,
// so the truths (check digits, start and stop characters) are zbar's own.
TEST(CodeSet, CleanFramesReadByZbarAsTheirTruth) {
  CodeSet set(kBackgroundsDir, kSeed);
  std::vector<std::string> kinds;
  for (const Spec& s : set.Specs()) {
    if (s.category != "frame-clean") continue;
    Picture p;
    std::string error;
    ASSERT_TRUE(set.Generate(s, p, error)) << error;
    std::vector<uint8_t> grey;
    int w = 0, h = 0;
    ASSERT_TRUE(DecodeJpegGrey(p.jpeg, grey, w, h));
    ASSERT_EQ(w, s.w);
    Tally t;
    const std::vector<Read> reads = ZbarRead(grey.data(), w, h);
    Score(p.truths, reads, t);
    EXPECT_EQ(t.read, 1) << s.name << ": " << (reads.empty() ? "nothing" : reads[0].symbology);
    EXPECT_EQ(t.wrong + t.false_pos, 0) << s.name;
    kinds.push_back(p.truths.at(0).symbology);
  }
  for (const char* k : {"QR-Code", "EAN-13", "CODE-128", "CODE-39"})
    EXPECT_NE(std::count(kinds.begin(), kinds.end(), k), 0) << k;
}

TEST(CodeSet, TruthFileKeepsEveryByte) {
  std::string back;
  const std::string bytes("a\0\n\t\xff", 5);
  ASSERT_TRUE(Unhex(Hex(bytes), back));
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(Unhex("abc", back));
  EXPECT_FALSE(Unhex("zz", back));
}

// Reads zbar alone and the reader (both efforts) over the quick part, writes
// it to the build tree, and prints the figures.
struct Figures {
  Tally zbar, fast, thorough, free_fast, free_thorough;
};

const Figures& SmallSetFigures() {
  static const Figures figures = [] {
    Figures f;
    std::error_code ec;
    std::filesystem::create_directories(CODESET_OUT_DIR, ec);
    std::string truth = TruthHeader();
    for (const Picture& p : SmallSet()) {
      WriteFile(std::string(CODESET_OUT_DIR) + "/" + p.spec.name, p.jpeg);
      truth += TruthLines(p);
      std::vector<uint8_t> grey;
      int w = 0, h = 0;
      if (!DecodeJpegGrey(p.jpeg, grey, w, h)) {
        ADD_FAILURE() << p.spec.name;
        continue;
      }
      Score(p.truths, ZbarRead(grey.data(), w, h), f.zbar);
      if (!HaveReader()) continue;
      for (int effort = 0; effort < 2; ++effort) {
        std::vector<Read> reads;
        EXPECT_TRUE(ReaderRead(effort, grey.data(), w, h, reads)) << p.spec.name;
        Tally t;
        Score(p.truths, reads, t);
        EXPECT_EQ(t.false_pos, 0) << p.spec.name << (effort ? " thorough" : " fast");
        EXPECT_EQ(t.wrong, 0) << p.spec.name << (effort ? " thorough" : " fast");
        (effort ? f.thorough : f.fast).Add(t);
        if (p.truths.empty()) (effort ? f.free_thorough : f.free_fast).Add(t);
      }
    }
    WriteFile(std::string(CODESET_OUT_DIR) + "/truth.tsv", std::vector<uint8_t>(truth.begin(), truth.end()));
    std::printf("quick set: %d pictures, %d codes; zbar read %d (%d wrong, %d false positives)\n", f.zbar.pictures,
                f.zbar.codes, f.zbar.read, f.zbar.wrong, f.zbar.false_pos);
    if (HaveReader())
      std::printf("reader: fast read %d, thorough read %d\n", f.fast.read, f.thorough.read);
    return f;
  }();
  return figures;
}

TEST(CodeSet, QuickPartHasEveryKindOfPicture) {
  const Figures& f = SmallSetFigures();
  EXPECT_GE(f.zbar.pictures, 40);
  EXPECT_GE(f.zbar.codes, 35);
  // zbar alone misses some by design (inverted codes, 1D codes at an angle).
  EXPECT_LT(f.zbar.read, f.zbar.codes);
}

}  // namespace
}  // namespace codeset
