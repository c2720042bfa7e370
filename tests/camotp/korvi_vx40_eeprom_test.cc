// The Korvi VX40 plug-in, loaded and called through its table like the stack does.
#include <android/log.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <log_capture.h>
#include <pixstack_eeprom.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stderr_capture.h"

namespace {

using tavotest::LogLine;
using Bytes = std::vector<uint8_t>;

// Accepted images are logged at error priority too, so success and failure differ only in their
// text.
LogLine E(const std::string& text) { return {ANDROID_LOG_ERROR, "", true, text}; }

const char kEnter[] = "__ZENDRA__korvi_vx40_eeprom_format_calibration_data:615 Enter\n";
const char kFailed[] = "korvi_vx40_eeprom_format_calibration_data:631 Err: checksum afdata failed";
const char kUnused[] = "OTP:AF data is unused";
const char kInvalid[] = "OTP: AF data is invalid";
const char kChecksumInvalid[] = "OTP: ERR: AF checksum is invalid";

// The number printed is the value of the whole flag byte, upper bits included: a flag of 0xFD must
// give "AF_FLAG_OFFSET=0xfd".
std::string AfEnter(unsigned flag) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "__ZENDRA__korvi_vx40_eeprom_checksum_afdata:203 Enter AF_FLAG_OFFSET=0x%x\n", flag);
  return buf;
}

// The whole log is compared, so order counts: starting, macro, then infinity, although the image
// stores infinity before macro.
std::vector<LogLine> Accepted(unsigned flag, unsigned macro, unsigned infinity) {
  return {E(kEnter), E(AfEnter(flag)), E("OTP:AF Starting DAC = 0"), E("OTP:AF Macro DAC = " + std::to_string(macro)),
          E("OTP:AF Infinity DAC = " + std::to_string(infinity))};
}

// A 34-byte image, just long enough for the AF group, so that any read past it
// is caught under ASan.
Bytes Image(uint8_t flag, uint8_t inf_lo, uint8_t inf_hi, uint8_t mac_lo, uint8_t mac_hi, uint8_t sum_lo,
            uint8_t sum_hi) {
  // The non-zero filler matters. The checksum covers only bytes 28 to 31, so a sum that strayed
  // into the bytes before them would no longer match.
  Bytes b(34, 0x5A);
  b[27] = flag;
  // The codes and the checksum are stored low byte first: 0x10, 0x01 is 0x0110, or 272, and 0x20,
  // 0x03 is 0x0320, or 800. The checksum is 0x10 + 0x01 + 0x20 + 0x03 = 0x34.
  b[28] = inf_lo;
  b[29] = inf_hi;
  b[30] = mac_lo;
  b[31] = mac_hi;
  b[32] = sum_lo;
  b[33] = sum_hi;
  return b;
}

// Infinity 272, macro 800, checksum 0x34 / 0x00.
Bytes GoodImage(uint8_t flag = 0x01) { return Image(flag, 0x10, 0x01, 0x20, 0x03, 0x34, 0x00); }

// Values the plug-in must leave alone unless it means to write them.
pixstack_eeprom_ctrl Sentinel() {
  pixstack_eeprom_ctrl c;
  std::memset(&c, 0, sizeof c);
  // The items query writes 0 or 1, so a 7 that survives shows a flag nobody wrote.
  c.calib_items = {7, 7, 7, 7, 7};
  c.macro_dac = 0x1111;
  c.infinity_dac = 0x2222;
  c.starting_dac = 0x3333;
  return c;
}

// What one format call left behind. The record still points at the caller's image, so that pointer
// is good only while the image lives.
struct Outcome {
  pixstack_eeprom_ctrl ctrl;
  std::vector<LogLine> log;
  std::string err;
};

// The plug-in remembers the outcome of its last format call in its own static data. Loading it for
// each test and unloading it afterwards keeps that state from leaking into the next test.
class KorviPlugin : public ::testing::Test {
 protected:
  void SetUp() override { Load(); }
  void TearDown() override {
    // The handle is null when the load failed or when a test has already closed the library
    // itself.
    if (lib_) dlclose(lib_);
  }

  void Load() {
    // RTLD_LOCAL keeps the plug-in's symbols out of the global scope, so the tests look them up
    // through this handle.
    lib_ = dlopen(KORVI_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
    open_lib_ = reinterpret_cast<pixstack_eeprom_open_lib_fn>(dlsym(lib_, "korvi_vx40_eeprom_open_lib"));
    ASSERT_NE(open_lib_, nullptr);
    table_ = open_lib_();
    ASSERT_NE(table_, nullptr);
  }

  // The record is passed by value: the plug-in works on the copy in the result, and a test can
  // start from the record an earlier call produced.
  Outcome Format(const uint8_t* data, uint32_t size, pixstack_eeprom_ctrl start = Sentinel()) {
    Outcome r{start, {}, {}};
    r.ctrl.otp_data = data;
    r.ctrl.otp_size = size;
    tavotest::LogCapture cap;
    r.err = camotptest::StderrOf([&] { table_->format_calibration_data(&r.ctrl); });
    r.log = cap.Lines();
    return r;
  }
  Outcome Format(const Bytes& image) { return Format(image.data(), static_cast<uint32_t>(image.size())); }

  // The items query on a fresh record.
  std::vector<int32_t> Items() {
    // The answer comes from the plug-in's memory of its last format call, not from the record that
    // call was given. Index 1 of the result is the AF flag.
    pixstack_eeprom_ctrl c = Sentinel();
    table_->get_calibration_items(&c);
    const pixstack_calib_items& i = c.calib_items;
    return {i.wbc_item, i.af_item, i.lsc_item, i.dpc_item, i.pdaf_item};
  }

  // Sets the remembered AF flag to 1 first, so that a 0 read later must come from the call under
  // test, and a 1 shows that the call kept it.
  void AcceptGood() {
    Bytes good = GoodImage();
    ASSERT_EQ(Format(good).log, Accepted(0x1, 800, 272));
    ASSERT_EQ(Items()[1], 1);
  }

  void* lib_ = nullptr;
  pixstack_eeprom_open_lib_fn open_lib_ = nullptr;
  // Points into the loaded library, so it is dead after dlclose until Load fetches it again.
  const pixstack_eeprom_lib_func* table_ = nullptr;
};

const std::vector<int32_t> kAfOnly = {0, 1, 0, 0, 0};
const std::vector<int32_t> kNone = {0, 0, 0, 0, 0};

TEST_F(KorviPlugin, TableIsStaticWithTheThreeSlots) {
  EXPECT_EQ(open_lib_(), table_);
  EXPECT_EQ(open_lib_(), table_);
  EXPECT_EQ(reinterpret_cast<void*>(table_->get_calibration_items),
            dlsym(lib_, "korvi_vx40_eeprom_get_calibration_items"));
  EXPECT_EQ(reinterpret_cast<void*>(table_->format_calibration_data),
            dlsym(lib_, "korvi_vx40_eeprom_format_calibration_data"));
  EXPECT_EQ(table_->do_af_calibration, &eeprom_autofocus_calibration);
  const auto* bytes = reinterpret_cast<const uint8_t*>(table_);
  // Checks raw bytes rather than named slots, so every slot from this one to the end of the table
  // must be null.
  for (size_t i = offsetof(pixstack_eeprom_lib_func, do_wbc_calibration); i < sizeof *table_; ++i)
    ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST_F(KorviPlugin, AcceptsValidGroupWhateverTheUpperFlagBits) {
  // Only the two lowest bits carry the status. 0x01, 0x05 and 0xFD all end in binary 01, which
  // means valid.
  for (uint8_t flag : {0x01, 0x05, 0xFD}) {
    SCOPED_TRACE(flag);
    Bytes image = GoodImage(flag);
    Outcome r = Format(image);
    EXPECT_EQ(r.log, Accepted(flag, 800, 272));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.ctrl.macro_dac, 800);
    EXPECT_EQ(r.ctrl.infinity_dac, 272);
    EXPECT_EQ(r.ctrl.starting_dac, 0);
    // The formatter leaves the record's other fields as they were.
    EXPECT_EQ(r.ctrl.otp_data, image.data());
    EXPECT_EQ(r.ctrl.otp_size, 34u);
    // Formatting does not report through the record: the flag there stays 7 and the outcome is
    // fetched by the items query.
    EXPECT_EQ(r.ctrl.calib_items.af_item, 7);
    EXPECT_EQ(Items(), kAfOnly);
  }
}

// Four bytes add up to 1020 at most, which is below 1023, so the stored value equals the plain
// sum, split into a low and a high byte.
TEST_F(KorviPlugin, ChecksumIsSumModulo1023) {
  // 0xFF * 4 = 1020 = 0x3FC: only FC/03 is right. A modulo of 255 would give
  // low byte 0x00; a low-byte-only check would take FC/00.
  Bytes ok = Image(0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0x03);
  Outcome r = Format(ok);
  EXPECT_EQ(r.log, Accepted(0x1, 65535, 65535));
  EXPECT_EQ(r.ctrl.macro_dac, 65535);
  EXPECT_EQ(r.ctrl.infinity_dac, 65535);
  EXPECT_EQ(Items(), kAfOnly);

  // The first image stores 0x0400 and fails on its low byte, 0x00 against 0xFC. The second has the
  // right low byte and fails on the high one, 0x00 against 0x03. The message shows the stored
  // byte, hence 0x0 in both.
  struct Case {
    Bytes image;
    std::string message;
  } cases[] = {
      {Image(0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x04),
       "korvi_vx40_otp_do_checksum: ERR: Checksum Low byte is err 0x0\n"},
      {Image(0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0x00),
       "korvi_vx40_otp_do_checksum: ERR: Checksum High byte is err 0x0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    AcceptGood();
    Outcome bad = Format(c.image);
    EXPECT_EQ(bad.log,
              (std::vector<LogLine>{E(kEnter), E(AfEnter(0x1)), E(c.message), E(kChecksumInvalid), E(kFailed)}));
    EXPECT_EQ(Items(), kNone);
  }
}

TEST_F(KorviPlugin, RejectsWrongChecksumBytesAndPrintsTheStoredByte) {
  // The expected sum is 0x0034 for each case, so the right bytes would be 0x34 and 0x00.
  struct Case {
    uint8_t lo, hi;
    std::string message;
  } cases[] = {
      {0x35, 0x00, "korvi_vx40_otp_do_checksum: ERR: Checksum Low byte is err 0x35\n"},
      {0x34, 0x01, "korvi_vx40_otp_do_checksum: ERR: Checksum High byte is err 0x1\n"},
      // Both wrong: the high part is never looked at.
      {0xA7, 0x07, "korvi_vx40_otp_do_checksum: ERR: Checksum Low byte is err 0xa7\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    AcceptGood();
    Bytes image = Image(0x01, 0x10, 0x01, 0x20, 0x03, c.lo, c.hi);
    Outcome r = Format(image);
    EXPECT_EQ(r.log, (std::vector<LogLine>{E(kEnter), E(AfEnter(0x1)), E(c.message), E(kChecksumInvalid), E(kFailed)}));
    EXPECT_EQ(r.err, "");
    // The codes are written only once the checksum has passed; a rejected group leaves the
    // sentinels in place.
    EXPECT_EQ(r.ctrl.macro_dac, 0x1111);
    EXPECT_EQ(r.ctrl.infinity_dac, 0x2222);
    EXPECT_EQ(r.ctrl.starting_dac, 0x3333);
    EXPECT_EQ(Items(), kNone);
  }
}

TEST_F(KorviPlugin, UnusedOrInvalidStatusClearsAfButKeepsEarlierCodes) {
  // By the two lowest bits, 00 and 10 (0x00, 0x02, 0xFE) mean unused, and 11 (0x03, 0xFF, 0x07)
  // means invalid.
  struct Case {
    uint8_t flag;
    const char* message;
  } cases[] = {{0x00, kUnused}, {0x02, kUnused}, {0xFE, kUnused}, {0x03, kInvalid}, {0xFF, kInvalid}, {0x07, kInvalid}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    Bytes good = GoodImage();
    // This record now carries 800, 272 and 0 from the accepted image, and the failing call below
    // must not reset them.
    pixstack_eeprom_ctrl ctrl = Format(good).ctrl;
    ASSERT_EQ(Items(), kAfOnly);
    // Same record, next image: a correct checksum does not help a bad status.
    Bytes bad = GoodImage(c.flag);
    Outcome r = Format(bad.data(), 34, ctrl);
    // No checksum message appears, because the status is judged first and ends the check.
    EXPECT_EQ(r.log, (std::vector<LogLine>{E(kEnter), E(AfEnter(c.flag)), E(c.message), E(kFailed)}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.ctrl.macro_dac, 800);
    EXPECT_EQ(r.ctrl.infinity_dac, 272);
    EXPECT_EQ(r.ctrl.starting_dac, 0);
    EXPECT_EQ(Items(), kNone);
  }
}

TEST_F(KorviPlugin, NullRecordWritesOnlyToStderrAndKeepsTheFlag) {
  AcceptGood();
  tavotest::LogCapture cap;
  std::string err = camotptest::StderrOf([&] { table_->format_calibration_data(nullptr); });
  EXPECT_EQ(err, "failed, e_ctrl is NULL");
  EXPECT_TRUE(cap.Lines().empty());
  // A call without a record is no verdict on the image, so the earlier outcome stands, whereas a
  // rejected image clears it.
  EXPECT_EQ(Items(), kAfOnly);
  // The items query has nothing to fill.
  table_->get_calibration_items(nullptr);
}

TEST_F(KorviPlugin, MissingImageStopsAfterTheEnterLineAndKeepsTheFlag) {
  // Longer than the 34 bytes needed, so in the second case only the zero size can stop the call.
  Bytes some(40, 0x01);
  struct Case {
    const uint8_t* data;
    uint32_t size;
  } cases[] = {{nullptr, 0}, {some.data(), 0}, {nullptr, 40}};
  // A null pointer or a zero size is enough on its own. The call then reports to stderr and
  // returns before it judges the group, which is why the remembered flag survives.
  for (const Case& c : cases) {
    AcceptGood();
    Outcome r = Format(c.data, c.size);
    char want[128];
    std::snprintf(want, sizeof want, "Buff pointer %p buffer size %d", static_cast<const void*>(c.data),
                  static_cast<int>(c.size));
    EXPECT_EQ(r.err, want);
    EXPECT_EQ(r.log, std::vector<LogLine>{E(kEnter)});
    EXPECT_EQ(r.ctrl.macro_dac, 0x1111);
    EXPECT_EQ(Items(), kAfOnly);
  }
  // Pins the text literally, with a null pointer spelled the way glibc prints %p.
  EXPECT_EQ(Format(nullptr, 0).err, "Buff pointer (nil) buffer size 0");
}

TEST_F(KorviPlugin, ShortImageIsAnUnusedGroupAndIsNotReadPastItsSize) {
  Bytes good = GoodImage();
  // Runs up to 33 bytes, where only the high checksum byte is missing.
  for (uint32_t size = 1; size < 34; ++size) {
    SCOPED_TRACE(size);
    AcceptGood();
    // Exactly `size` bytes on the heap, so an over-read trips ASan.
    Bytes image(good.begin(), good.begin() + size);
    Outcome r = Format(image);
    // The AF enter line is absent even from size 28 on, where the flag byte is present: the length
    // is checked before the flag is looked at.
    EXPECT_EQ(r.log, (std::vector<LogLine>{E(kEnter), E(kUnused), E(kFailed)}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.ctrl.macro_dac, 0x1111);
    EXPECT_EQ(Items(), kNone);
  }
}

TEST_F(KorviPlugin, LongerImageReadsOnlyTheAfGroup) {
  Bytes image = GoodImage();
  // The group sits at a fixed offset from the start, so the tail changes neither the sum nor the
  // codes.
  image.resize(4096, 0xEE);
  EXPECT_EQ(Format(image).log, Accepted(0x1, 800, 272));
}

TEST_F(KorviPlugin, ItemsQueryReportsLastOutcomeAndTouchesOnlyTheFlags) {
  EXPECT_EQ(Items(), kNone);  // freshly loaded
  AcceptGood();
  // Bytes outside the five flags keep their pattern; the junk image pointer
  // is never followed.
  pixstack_eeprom_ctrl c;
  // This also turns the image pointer into a wild address, so following it would most likely crash
  // the test.
  std::memset(&c, 0xAB, sizeof c);
  pixstack_eeprom_ctrl before = c;
  tavotest::LogCapture cap;
  table_->get_calibration_items(&c);
  EXPECT_TRUE(cap.Lines().empty());
  EXPECT_EQ(c.calib_items.af_item, 1);
  // The five flags occupy the bytes from lo up to, but not including, hi.
  const size_t lo = offsetof(pixstack_eeprom_ctrl, calib_items);
  const size_t hi = lo + sizeof(pixstack_calib_items);
  const auto* now = reinterpret_cast<const uint8_t*>(&c);
  const auto* was = reinterpret_cast<const uint8_t*>(&before);
  for (size_t i = 0; i < sizeof c; ++i) {
    if (i < lo || i >= hi) {
      ASSERT_EQ(now[i], was[i]) << "byte " << i;
    }
  }
}

// The camera stack may query from another thread while a format call runs:
// the flag it sees is the outcome of a completed call. A group whose status
// bits say valid but whose checksum is wrong is never seen as valid.
TEST_F(KorviPlugin, QueryDuringARejectingCallNeverSeesTheGroupValid) {
  Bytes bad = GoodImage();
  // Turns the stored low byte 0x34 into 0x35 and leaves the status valid, so the call gets as far
  // as the checksum before it rejects.
  bad[32] ^= 0x01;
  // The remembered flag has to be 0 before the threads start; otherwise a 1 left by an earlier
  // call would be counted as seen.
  ASSERT_EQ(Format(bad).log.back(), E(kFailed));
  ASSERT_EQ(Items()[1], 0);

  // Lines are dropped: the loop makes millions of them.
  liblog_set_sink([](int, const char*, const char*, void*) {}, nullptr);
  std::atomic<bool> done{false};
  // The thread has a record of its own and shares only the image, which nobody writes while it
  // runs, so the plug-in's remembered flag is what the two threads contend for.
  std::thread formatter([&] {
    pixstack_eeprom_ctrl c = Sentinel();
    c.otp_data = bad.data();
    c.otp_size = static_cast<uint32_t>(bad.size());
    for (int i = 0; i < 20000; ++i) table_->format_calibration_data(&c);
    done.store(true);
  });
  long queries = 0;
  long seen_valid = 0;
  while (!done.load()) {
    pixstack_eeprom_ctrl c = Sentinel();
    table_->get_calibration_items(&c);
    // A query that failed to write the flag would leave the sentinel 7 and be counted as well.
    seen_valid += c.calib_items.af_item != 0;
    ++queries;
  }
  // Joined before the sink is reset, so no format call is still logging when it changes.
  formatter.join();
  liblog_set_sink(nullptr, nullptr);
  EXPECT_EQ(seen_valid, 0) << "of " << queries << " queries";
  EXPECT_EQ(Items()[1], 0);
}

TEST_F(KorviPlugin, FlagStartsClearedOnEveryLoad) {
  AcceptGood();
  ASSERT_EQ(dlclose(lib_), 0);
  // Cleared at once, so that TearDown does not close the handle a second time if the next check
  // ends the test.
  lib_ = nullptr;
  // RTLD_NOLOAD yields a handle only if the library is still in memory. Were it still there, its
  // static flag would survive and the reload would prove nothing.
  ASSERT_EQ(dlopen(KORVI_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
  Load();
  EXPECT_EQ(Items(), kNone);
}

TEST_F(KorviPlugin, PrintMatrixDoesNothing) {
  using PrintFn = void (*)(const void*);
  // This entry is not reached through the table, so it is looked up by name.
  auto print = reinterpret_cast<PrintFn>(dlsym(lib_, "korvivx40_print_13x17_matrix"));
  ASSERT_NE(print, nullptr);
  float matrix[13 * 17] = {};
  tavotest::LogCapture cap;
  std::string err = camotptest::StderrOf([&] {
    print(nullptr);
    print(matrix);
  });
  EXPECT_EQ(err, "");
  EXPECT_TRUE(cap.Lines().empty());
}

TEST(KorviPluginLibrary, ExportsExactlyTheFourEntries) {
  // Asks nm for the defined dynamic symbols. The posix format puts the name first on each line, so
  // the first word is all that is kept.
  std::string cmd = std::string(NM_PATH) + " -D --defined-only --format=posix " + KORVI_PLUGIN_PATH;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::istringstream in(line);
    std::string name;
    in >> name;
    names.insert(name);
  }
  ASSERT_EQ(pclose(p), 0);
  // Comparing whole sets fails on an extra export as well as on a missing one, so a helper that
  // becomes visible by accident shows up here.
  EXPECT_EQ(names,
            (std::set<std::string>{"korvi_vx40_eeprom_open_lib", "korvi_vx40_eeprom_get_calibration_items",
                                   "korvi_vx40_eeprom_format_calibration_data", "korvivx40_print_13x17_matrix"}));
}

}  // namespace
