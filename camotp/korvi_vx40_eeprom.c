/* libpixstack_korvi_vx40_eeprom.so: camera-stack plug-in for the Korvi VX40
 * module. It checks the autofocus group of the module's OTP image and hands
 * the stack the lens's macro and infinity DAC codes.
 *
 * OTP image: byte 27 AF flag (bits 0-1: 1 valid, 3 invalid, 0/2 unused),
 * 28-29 infinity DAC and 30-31 macro DAC (little-endian), 32 checksum low
 * byte, 33 checksum high part; the checksum is (sum of bytes 28-31) % 1023.
 *
 * An image shorter than 34 bytes does not hold the AF group: it is handled
 * as an unused group (logged as such, af_otp_valid cleared) and no byte of it
 * is read. The items query ignores a null record. */
#include <android/log.h>
#include <pixstack_eeprom.h>

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>

#define EXPORT __attribute__((visibility("default")))

#define AF_FLAG_OFFSET 27
#define AF_INFINITY_OFFSET 28
#define AF_MACRO_OFFSET 30
#define AF_CHECKSUM_LOW_OFFSET 32
#define AF_CHECKSUM_HIGH_OFFSET 33
#define AF_GROUP_END 34
#define AF_CHECKSUM_MODULO 1023

#define AF_STATUS_MASK 0x3
#define AF_STATUS_VALID 1
#define AF_STATUS_INVALID 3

/* Calibration-items flags: the stack may use the item's data, or not. */
#define CALIB_ITEM_PRESENT 1
#define CALIB_ITEM_ABSENT 0

EXPORT void korvi_vx40_eeprom_get_calibration_items(pixstack_eeprom_ctrl* e_ctrl);
EXPORT void korvi_vx40_eeprom_format_calibration_data(pixstack_eeprom_ctrl* e_ctrl);
EXPORT const pixstack_eeprom_lib_func* korvi_vx40_eeprom_open_lib(void);
EXPORT void korvivx40_print_13x17_matrix(const void* matrix);

/* Outcome of the last completed format call, for every user in the process
 * (1 accepted, 0 rejected or none yet). Stored once at the end of a call and
 * read with atomic accesses, so that a query from another thread never sees a
 * group that is still being checked. */
static uint8_t af_otp_valid;

static void publish_af_valid(bool valid) { __atomic_store_n(&af_otp_valid, (uint8_t)valid, __ATOMIC_RELEASE); }

static const pixstack_eeprom_lib_func korvi_vx40_lib_func = {
    .get_calibration_items = korvi_vx40_eeprom_get_calibration_items,
    .format_calibration_data = korvi_vx40_eeprom_format_calibration_data,
    .do_af_calibration = eeprom_autofocus_calibration,
};

static uint16_t read_le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

/* True when the AF status bits say valid. */
static bool korvi_vx40_eeprom_checksum_afdata(const uint8_t* otp, uint32_t size) {
  if (size < AF_GROUP_END) {
    __android_log_print(ANDROID_LOG_ERROR, NULL, "OTP:AF data is unused");
    return false;
  }
  uint8_t flag = otp[AF_FLAG_OFFSET];
  __android_log_print(ANDROID_LOG_ERROR, NULL, "__ZENDRA__%s:%d Enter AF_FLAG_OFFSET=0x%x\n",
                      "korvi_vx40_eeprom_checksum_afdata", 203, (unsigned)flag);
  switch (flag & AF_STATUS_MASK) {
    case AF_STATUS_VALID: return true;
    case AF_STATUS_INVALID: __android_log_print(ANDROID_LOG_ERROR, NULL, "OTP: AF data is invalid"); return false;
    default: __android_log_print(ANDROID_LOG_ERROR, NULL, "OTP:AF data is unused"); return false;
  }
}

/* True when the stored checksum matches bytes 28-31. */
static bool korvi_vx40_otp_do_checksum(const uint8_t* otp) {
  unsigned sum = 0;
  for (int i = AF_INFINITY_OFFSET; i < AF_CHECKSUM_LOW_OFFSET; ++i) sum += otp[i];
  unsigned checksum = sum % AF_CHECKSUM_MODULO;
  uint8_t low = otp[AF_CHECKSUM_LOW_OFFSET];
  uint8_t high = otp[AF_CHECKSUM_HIGH_OFFSET];
  if (low != (checksum & 0xFF)) {
    __android_log_print(ANDROID_LOG_ERROR, NULL, "%s: ERR: Checksum Low byte is err 0x%x\n",
                        "korvi_vx40_otp_do_checksum", (unsigned)low);
  } else if (high != (checksum >> 8)) {
    __android_log_print(ANDROID_LOG_ERROR, NULL, "%s: ERR: Checksum High byte is err 0x%x\n",
                        "korvi_vx40_otp_do_checksum", (unsigned)high);
  } else {
    return true;
  }
  __android_log_print(ANDROID_LOG_ERROR, NULL, "OTP: ERR: AF checksum is invalid");
  return false;
}

EXPORT void korvi_vx40_eeprom_get_calibration_items(pixstack_eeprom_ctrl* e_ctrl) {
  if (!e_ctrl) return;
  const bool af_valid = __atomic_load_n(&af_otp_valid, __ATOMIC_ACQUIRE) != 0;
  e_ctrl->calib_items.wbc_item = CALIB_ITEM_ABSENT;
  e_ctrl->calib_items.af_item = af_valid ? CALIB_ITEM_PRESENT : CALIB_ITEM_ABSENT;
  e_ctrl->calib_items.lsc_item = CALIB_ITEM_ABSENT;
  e_ctrl->calib_items.dpc_item = CALIB_ITEM_ABSENT;
  e_ctrl->calib_items.pdaf_item = CALIB_ITEM_ABSENT;
}

EXPORT void korvi_vx40_eeprom_format_calibration_data(pixstack_eeprom_ctrl* e_ctrl) {
  if (!e_ctrl) {
    fprintf(stderr, "failed, e_ctrl is NULL");
    return;
  }
  __android_log_print(ANDROID_LOG_ERROR, NULL, "__ZENDRA__%s:%d Enter\n", "korvi_vx40_eeprom_format_calibration_data",
                      615);
  const uint8_t* otp = e_ctrl->otp_data;
  uint32_t size = e_ctrl->otp_size;
  if (!otp || size == 0) {
    fprintf(stderr, "Buff pointer %p buffer size %d", (const void*)otp, (int)size);
    return;
  }
  if (!korvi_vx40_eeprom_checksum_afdata(otp, size) || !korvi_vx40_otp_do_checksum(otp)) {
    __android_log_print(ANDROID_LOG_ERROR, NULL, "%s:%d Err: checksum afdata failed",
                        "korvi_vx40_eeprom_format_calibration_data", 631);
    publish_af_valid(false);
    return;
  }
  e_ctrl->starting_dac = 0;
  e_ctrl->infinity_dac = read_le16(otp + AF_INFINITY_OFFSET);
  e_ctrl->macro_dac = read_le16(otp + AF_MACRO_OFFSET);
  __android_log_print(ANDROID_LOG_ERROR, NULL, "OTP:AF Starting DAC = %d", 0);
  __android_log_print(ANDROID_LOG_ERROR, NULL, "OTP:AF Macro DAC = %d", (int)e_ctrl->macro_dac);
  __android_log_print(ANDROID_LOG_ERROR, NULL, "OTP:AF Infinity DAC = %d", (int)e_ctrl->infinity_dac);
  publish_af_valid(true);
}

EXPORT const pixstack_eeprom_lib_func* korvi_vx40_eeprom_open_lib(void) { return &korvi_vx40_lib_func; }

/* Debug hook of the stack's interface; this module prints nothing. */
EXPORT void korvivx40_print_13x17_matrix(const void* matrix) { (void)matrix; }
