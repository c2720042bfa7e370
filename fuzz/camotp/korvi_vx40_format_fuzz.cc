// Feeds the formatter images of every length from an exact-size heap copy (so
// any read past otp_size trips ASan) and checks the outcome against the AF
// group's rules.
#include <liblog_capture.h>
#include <pixstack_eeprom.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
void korvi_vx40_eeprom_get_calibration_items(pixstack_eeprom_ctrl* e_ctrl);
void korvi_vx40_eeprom_format_calibration_data(pixstack_eeprom_ctrl* e_ctrl);
}

namespace {

void Discard(int, const char*, const char*, void*) {}

bool ExpectAccepted(const uint8_t* d, size_t n) {
  if (n < 34 || (d[27] & 3) != 1) return false;
  unsigned r = (d[28] + d[29] + d[30] + d[31]) % 1023u;
  return d[32] == (r & 0xFF) && d[33] == (r >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (liblog_set_sink(&Discard, nullptr), true);
  (void)quiet;
  // An empty image only writes to stderr; past the AF group length adds nothing.
  if (size == 0 || size > 4096) return 0;
  std::vector<uint8_t> image(data, data + size);

  pixstack_eeprom_ctrl c;
  std::memset(&c, 0, sizeof c);
  c.otp_data = image.data();
  c.otp_size = static_cast<uint32_t>(size);
  c.macro_dac = c.infinity_dac = c.starting_dac = 0xBEEF;
  korvi_vx40_eeprom_format_calibration_data(&c);
  korvi_vx40_eeprom_get_calibration_items(&c);

  bool accepted = ExpectAccepted(data, size);
  if (c.calib_items.af_item != (accepted ? 1 : 0)) std::abort();
  if (c.calib_items.wbc_item || c.calib_items.lsc_item || c.calib_items.dpc_item || c.calib_items.pdaf_item)
    std::abort();
  if (accepted) {
    if (c.infinity_dac != (data[28] | data[29] << 8) || c.macro_dac != (data[30] | data[31] << 8) ||
        c.starting_dac != 0)
      std::abort();
  } else if (c.macro_dac != 0xBEEF || c.infinity_dac != 0xBEEF || c.starting_dac != 0xBEEF) {
    std::abort();
  }
  return 0;
}
