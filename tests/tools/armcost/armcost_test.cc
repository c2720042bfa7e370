#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "temp_dir.h"

namespace {

struct Result {
  int code;
  std::string out, err;
};

class ArmCostTest : public ::testing::Test {
 protected:
  Result Run(const std::string& program, const std::string& args, const std::string& input = "/dev/null") {
    const std::string out = dir_.File("stdout"), err = dir_.File("stderr");
    const std::string cmd = "'" + program + "' " + args + " <'" + input + "' >'" + out + "' 2>'" + err + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tavotest::ReadAll(out), tavotest::ReadAll(err)};
  }
  // The counter over a log, with the program mapped at 0x10000 and markers
  // at 0x10100 and 0x10300.
  Result Count(const std::string& log) {
    const std::string maps = dir_.Write("maps", "00010000-00011000 r-xp 00000000 fe:00 7 /opt/x/prog\n");
    return Run(TRACECOUNT_BIN, "10101 10301 '" + maps + "' '" + dir_.File("profile") + "'", dir_.Write("log", log));
  }
  tavotest::TempDir dir_;
};

std::string Trace(const char* host, const char* pc) {
  return std::string("Trace 0: ") + host + " [00800480/" + pc + "/00000000/00000200] \n";
}

// The caller, the begin marker, a block of every kind of instruction, the
// end marker, and the same block again after it (not counted).
const std::string kBlock =
    "----------------\nIN: \n"
    "0x00010200:  f960 0a0f  vld1.8   {d16, d17}, [r0]\n"
    "0x00010204:  ef01 0802  vadd.i16 d0, d1, d2\n"
    "0x00010208:  f920 0000  vld4.8   {d0, d1, d2, d3}, [r0]\n"
    "0x0001020c:  ef22 0844  vadd.i16 q0, q1, q2\n"
    "0x00010210:  ee10 0a10  vmov     r0, s0\n"
    "0x00010214:  f960 070f  vld1.8   {d16}, [r0]\n"
    "0x00010218:  4770       bx       lr\n\n";
const std::string kBegin = "----------------\nIN: ArmCostBegin\n0x00010100:  4770       bx       lr\n\n";
const std::string kEnd = "----------------\nIN: ArmCostEnd\n0x00010300:  4770       bx       lr\n\n";

TEST_F(ArmCostTest, CountsEachKindBetweenTheMarkersOnly) {
  const std::string log = kBlock + Trace("0x7f0000003000", "00010200") + kBegin + Trace("0x7f0000001000", "00010100") +
                          Trace("0x7f0000003000", "00010200") + Trace("0x7f0000003000", "00010200") +
                          Trace("0x7f0000003000", "00010200") + kEnd + Trace("0x7f0000002000", "00010300") +
                          Trace("0x7f0000003000", "00010200");
  const Result r = Count(log);
  ASSERT_EQ(r.code, 0) << r.err;
  // Three runs of seven instructions: per run two of 128 bits (vld1 of two d
  // registers, a q operation), two of 64 bits, one structure load, and two
  // scalar (a VFP move from an s register, a branch).
  EXPECT_EQ(r.out,
            "total 21\nobject prog 21\n"
            "class neon128 6\nclass neon64 6\nclass scalar 6\nclass struct 3\n");
  const std::string profile = tavotest::ReadAll(dir_.File("profile"));
  EXPECT_NE(profile.find("           3  prog                         00000204  vadd.i16 d0, d1, d2"), std::string::npos)
      << profile;
}

// 64-bit ARM: addresses past 32 bits (a library at 0x5500000000), and the
// A64 register syntax sorted by width.
TEST_F(ArmCostTest, SortsA64InstructionsByWidth) {
  const std::string maps = dir_.Write("maps64",
                                      "00400000-00401000 r-xp 00000000 fe:00 7 /opt/x/prog\n"
                                      "5500000000-5500010000 r-xp 00000000 fe:00 8 /opt/x/libk.so\n");
  const std::string block =
      "----------------\nIN: \n"
      "0x5500000200:  4c400020  ld4      {v0.16b, v1.16b, v2.16b, v3.16b}, [x1]\n"
      "0x5500000204:  4e208424  add      v4.16b, v1.16b, v0.16b\n"
      "0x5500000208:  0c40a000  ld1      {v0.8b, v1.8b}, [x0]\n"
      "0x550000020c:  3dc00020  ldr      q0, [x1]\n"
      "0x5500000210:  4e31b881  addv     b1, v4.16b\n"
      "0x5500000214:  0e248400  add      v0.8b, v0.8b, v4.8b\n"
      "0x5500000218:  5e180440  mov      d0, v2.d[1]\n"
      "0x550000021c:  0e013c03  umov     w3, v0.b[0]\n"
      "0x5500000220:  1e260022  fmov     w2, s1\n"
      "0x5500000224:  91034000  add      x0, x0, #0xd0\n"
      "0x5500000228:  d65f03c0  ret      \n\n";
  auto trace = [](const char* host, const char* pc) {
    return std::string("Trace 0: ") + host + " [0000000001009331/" + pc + "/00000001/00000200] \n";
  };
  const std::string begin = "----------------\nIN: ArmCostBegin\n0x00400100:  d65f03c0  ret      \n\n";
  const std::string end = "----------------\nIN: ArmCostEnd\n0x00400300:  d65f03c0  ret      \n\n";
  const std::string log = begin + trace("0x7f0000001000", "0000000000400100") + block +
                          trace("0x7f0000003000", "0000005500000200") + trace("0x7f0000003000", "0000005500000200") +
                          end + trace("0x7f0000002000", "0000000000400300");
  const Result r =
      Run(TRACECOUNT_BIN, "400100 400300 '" + maps + "' '" + dir_.File("profile") + "'", dir_.Write("log", log));
  ASSERT_EQ(r.code, 0) << r.err;
  // Two runs of eleven: four of 128 bits (.16b, a list of two d-sized
  // registers, a q register), three of 64 bits (.8b, a d register, a lane),
  // one structure load and three scalar (an s register, general registers).
  EXPECT_EQ(r.out,
            "total 22\nobject libk.so 22\n"
            "class neon128 8\nclass neon64 6\nclass scalar 6\nclass struct 2\n");
  EXPECT_NE(tavotest::ReadAll(dir_.File("profile")).find("libk.so                      00000218  mov      d0"),
            std::string::npos);
}

TEST_F(ArmCostTest, FollowsABlockTranslatedAgainAtTheSameHostAddress) {
  const std::string other =
      "----------------\nIN: \n0x00010400:  2000       movs     r0, #0\n"
      "0x00010402:  2100       movs     r1, #0\n\n";
  const std::string log = kBegin + Trace("0x7f0000001000", "00010100") + kBlock + Trace("0x7f0000003000", "00010200") +
                          other + Trace("0x7f0000003000", "00010400") + Trace("0x7f0000003000", "00010400") + kEnd +
                          Trace("0x7f0000002000", "00010300");
  const Result r = Count(log);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "total 11");
}

TEST_F(ArmCostTest, RefusesLogsItCannotCountFaithfully) {
  const struct {
    const char* what;
    std::string log;
    const char* message;
  } cases[] = {
      {"no end marker", kBegin + Trace("0x7f0000001000", "00010100"), "markers seen 1 and 0 times"},
      {"begin twice",
       kBegin + Trace("0x7f0000001000", "00010100") + Trace("0x7f0000001000", "00010100") + kEnd +
           Trace("0x7f0000002000", "00010300"),
       "markers seen 2 and 1 times"},
      {"a block never translated", kBegin + Trace("0x7f0000001000", "00010100") + Trace("0x7f0000009000", "00010200"),
       "ran before its translation was seen"},
      {"empty log", "", "markers seen 0 and 0 times"},
  };
  for (const auto& c : cases) {
    const Result r = Count(c.log);
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
  }
  EXPECT_EQ(Run(TRACECOUNT_BIN, "").code, 2);
}

// Natively, at a small size: every operation runs, writes the maps and
// prints its checksum, the same on a second run.
TEST_F(ArmCostTest, HarnessRunsEveryOperation) {
  for (const char* op :
       {"rgba-nv21", "nv21-jpeg", "scale-grey", "scale-rgba", "blur", "motion", "bright-measure", "bright-gain",
        "bright-table", "qr-cross", "qr-binarise", "jpeg-decode", "jpeg-encode", "memcpy", "read"}) {
    const std::string maps = dir_.File(std::string(op) + ".maps");
    const std::string args = std::string(op) + " 72 40 '" + maps + "' '" + dir_.path() + "'";
    const Result first = Run(ARMCOST_BIN, args);
    ASSERT_EQ(first.code, 0) << op << ": " << first.err;
    EXPECT_EQ(first.out.rfind(std::string(op) + " 72x40 ", 0), 0u) << first.out;
    EXPECT_NE(tavotest::ReadAll(maps).find("armcost"), std::string::npos) << op;
    EXPECT_EQ(Run(ARMCOST_BIN, args).out, first.out) << op;
  }
  EXPECT_EQ(Run(ARMCOST_BIN, "blur 70 40 m").code, 2);  // sides must be multiples of 4
  EXPECT_EQ(Run(ARMCOST_BIN, "sharpen 72 40 m").code, 2);
}

}  // namespace
