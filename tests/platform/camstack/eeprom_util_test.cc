// The stand-in stack's common autofocus routine.
#include <gtest/gtest.h>
#include <pixstack_eeprom.h>

#include <cstring>

namespace {

pixstack_eeprom_ctrl Record(int af_item, uint16_t macro, uint16_t infinity) {
  pixstack_eeprom_ctrl c;
  // Zeroes the whole record first, so af_calibrated starts at 0 and a refusal can be seen to leave
  // it there.
  std::memset(&c, 0, sizeof c);
  c.calib_items.af_item = af_item;
  c.macro_dac = macro;
  c.infinity_dac = infinity;
  // Non-zero marks: a refused record must still hold them, which shows that the routine wrote
  // neither field.
  c.af_initial_code = 0x1234;
  c.af_code_range = 0x5678;
  return c;
}

TEST(EepromAutofocusCalibration, TunesFromInfinityToMacro) {
  pixstack_eeprom_ctrl c = Record(1, 800, 272);
  EXPECT_EQ(eeprom_autofocus_calibration(&c), 0);
  EXPECT_EQ(c.af_initial_code, 272);
  // The range is the travel above the infinity code, 800 - 272 = 528, not the macro code itself.
  EXPECT_EQ(c.af_code_range, 528);
  EXPECT_EQ(c.af_calibrated, 1);

  c = Record(1, 65535, 0);
  EXPECT_EQ(eeprom_autofocus_calibration(&c), 0);
  EXPECT_EQ(c.af_code_range, 65535);
}

TEST(EepromAutofocusCalibration, RefusesWithoutAfDataOrTravel) {
  // In turn: no AF item, no travel at all, and macro below infinity, where the difference would be
  // negative.
  struct Case {
    int af_item;
    uint16_t macro, infinity;
  } cases[] = {{0, 800, 272}, {1, 272, 272}, {1, 272, 800}};
  for (const Case& k : cases) {
    pixstack_eeprom_ctrl c = Record(k.af_item, k.macro, k.infinity);
    EXPECT_EQ(eeprom_autofocus_calibration(&c), -1);
    EXPECT_EQ(c.af_initial_code, 0x1234);
    EXPECT_EQ(c.af_code_range, 0x5678);
    EXPECT_EQ(c.af_calibrated, 0);
  }
  EXPECT_EQ(eeprom_autofocus_calibration(nullptr), -1);
}

}  // namespace
