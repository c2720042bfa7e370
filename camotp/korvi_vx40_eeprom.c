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

#define AF_STATUS_VALID 1
#define AF_STATUS_INVALID 3

EXPORT void korvi_vx40_eeprom_get_calibration_items(pixstack_eeprom_ctrl* e_ctrl);
EXPORT void korvi_vx40_eeprom_format_calibration_data(pixstack_eeprom_ctrl* e_ctrl);
EXPORT const pixstack_eeprom_lib_func* korvi_vx40_eeprom_open_lib(void);
EXPORT void korvivx40_print_13x17_matrix(const void* matrix);

/* Outcome of the last completed format call, for every user in the process.
 * Stored once at the end of a call and read with atomic accesses, so that a
 * query from another thread never sees a group that is still being checked. */
static uint8_t af_otp_valid;

static void publish_af_valid(uint8_t valid) { __atomic_store_n(&af_otp_valid, valid, __ATOMIC_RELEASE); }

static const pixstack_eeprom_lib_func korvi_vx40_lib_func = {
    .get_calibration_items = korvi_vx40_eeprom_get_calibration_items,
    .format_calibration_data = korvi_vx40_eeprom_format_calibration_data,
    .do_af_calibration = eeprom_autofocus_calibration,
};

static uint16_t read_le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

/* Returns 1 when the AF status bits say valid. */
static int korvi_vx40_eeprom_checksum_afdata(const uint8_t* otp, uint32_t size) {
  if (size < AF_GROUP_END) {
    __android_log_print(ANDROID_LOG_ERROR, NULL, "OTP:AF data is unused");
    return 0;
  }
  uint8_t flag = otp[AF_FLAG_OFFSET];
  __android_log_print(ANDROID_LOG_ERROR, NULL, "__ZENDRA__%s:%d Enter AF_FLAG_OFFSET=0x%x\n",
                      "korvi_vx40_eeprom_checksum_afdata", 203, (unsigned)flag);
  switch (flag & 0x3) {
    case AF_STATUS_VALID:
      return 1;
    case AF_STATUS_INVALID:
      __android_log_print(ANDROID_LOG_ERROR, NULL, "OTP: AF data is invalid");
      return 0;
    default:
      __android_log_print(ANDROID_LOG_ERROR, NULL, "OTP:AF data is unused");
      return 0;
  }
}

/* Returns 1 when the stored checksum matches bytes 28-31. */
static int korvi_vx40_otp_do_checksum(const uint8_t* otp) {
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
    return 1;
  }
  __android_log_print(ANDROID_LOG_ERROR, NULL, "OTP: ERR: AF checksum is invalid");
  return 0;
}

EXPORT void korvi_vx40_eeprom_get_calibration_items(pixstack_eeprom_ctrl* e_ctrl) {
  if (!e_ctrl) return;
  e_ctrl->calib_items.wbc_item = 0;
  e_ctrl->calib_items.af_item = __atomic_load_n(&af_otp_valid, __ATOMIC_ACQUIRE) ? 1 : 0;
  e_ctrl->calib_items.lsc_item = 0;
  e_ctrl->calib_items.dpc_item = 0;
  e_ctrl->calib_items.pdaf_item = 0;
}

EXPORT void korvi_vx40_eeprom_format_calibration_data(pixstack_eeprom_ctrl* e_ctrl) {
  if (!e_ctrl) {
    fprintf(stderr, "failed, e_ctrl is NULL");
    return;
  }
  __android_log_print(ANDROID_LOG_ERROR, NULL, "__ZENDRA__%s:%d Enter\n",
                      "korvi_vx40_eeprom_format_calibration_data", 615);
  const uint8_t* otp = e_ctrl->otp_data;
  uint32_t size = e_ctrl->otp_size;
  if (!otp || size == 0) {
    fprintf(stderr, "Buff pointer %p buffer size %d", (const void*)otp, (int)size);
    return;
  }
  if (!korvi_vx40_eeprom_checksum_afdata(otp, size) || !korvi_vx40_otp_do_checksum(otp)) {
    __android_log_print(ANDROID_LOG_ERROR, NULL, "%s:%d Err: checksum afdata failed",
                        "korvi_vx40_eeprom_format_calibration_data", 631);
    publish_af_valid(0);
    return;
  }
  e_ctrl->starting_dac = 0;
  e_ctrl->infinity_dac = read_le16(otp + AF_INFINITY_OFFSET);
  e_ctrl->macro_dac = read_le16(otp + AF_MACRO_OFFSET);
  __android_log_print(ANDROID_LOG_ERROR, NULL, "OTP:AF Starting DAC = %d", 0);
  __android_log_print(ANDROID_LOG_ERROR, NULL, "OTP:AF Macro DAC = %d", (int)e_ctrl->macro_dac);
  __android_log_print(ANDROID_LOG_ERROR, NULL, "OTP:AF Infinity DAC = %d",
                      (int)e_ctrl->infinity_dac);
  publish_af_valid(1);
}

EXPORT const pixstack_eeprom_lib_func* korvi_vx40_eeprom_open_lib(void) {
  return &korvi_vx40_lib_func;
}

/* Debug hook of the stack's interface; this module prints nothing. */
EXPORT void korvivx40_print_13x17_matrix(const void* matrix) { (void)matrix; }
