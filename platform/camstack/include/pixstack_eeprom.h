/* Host stand-in of the camera stack's EEPROM interface: the control record the
 * stack keeps per camera module, and the table of calibration functions that a
 * module's plug-in hands out from its open-lib entry.
 *
 * Loading: the stack dlopens "libpixstack_<name>.so" and calls the exported
 * "<name>_open_lib" (no arguments), which returns the plug-in's table; the
 * table stays valid until the plug-in is unloaded. The stack then, for each
 * OTP image it reads, calls format_calibration_data, then
 * get_calibration_items, then the do_*_calibration slot of every item the
 * query reported. A null slot means "not supplied" and is never called. */
#ifndef TAVO_PLATFORM_PIXSTACK_EEPROM_H
#define TAVO_PLATFORM_PIXSTACK_EEPROM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Calibration kinds the module supplies: each 1 (supplied) or 0. */
typedef struct pixstack_calib_items {
  int32_t wbc_item; /* white balance */
  int32_t af_item; /* autofocus */
  int32_t lsc_item; /* lens shading */
  int32_t dpc_item; /* defective pixels */
  int32_t pdaf_item; /* phase-detect autofocus */
} pixstack_calib_items;

/* EEPROM control record; one per camera module, owned by the stack. Plug-ins
 * keep no pointer to it (or to the OTP image) once a call returns. */
typedef struct pixstack_eeprom_ctrl {
  const uint8_t* otp_data; /* OTP image read from the module */
  uint32_t otp_size; /* its length in bytes */
  pixstack_calib_items calib_items;
  /* Autofocus results of the OTP image, written by the plug-in. */
  uint16_t macro_dac;
  uint16_t infinity_dac;
  uint16_t starting_dac;
  /* Actuator tuning, written by eeprom_autofocus_calibration. */
  uint16_t af_initial_code; /* lens at infinity */
  uint16_t af_code_range; /* DAC codes from infinity to macro */
  int32_t af_calibrated; /* 1 once the two above are set */
} pixstack_eeprom_ctrl;

typedef void (*pixstack_eeprom_query_fn)(pixstack_eeprom_ctrl* e_ctrl);
typedef int (*pixstack_eeprom_calib_fn)(pixstack_eeprom_ctrl* e_ctrl);

/* Number of pointer slots in the table. The tail is room for slots the stack
 * may add without changing the table's size. */
#define PIXSTACK_EEPROM_LIB_SLOTS 3964
#define PIXSTACK_EEPROM_LIB_NAMED_SLOTS 8

typedef struct pixstack_eeprom_lib_func {
  pixstack_eeprom_query_fn get_calibration_items;
  pixstack_eeprom_query_fn format_calibration_data;
  pixstack_eeprom_calib_fn do_af_calibration;
  pixstack_eeprom_calib_fn do_wbc_calibration;
  pixstack_eeprom_calib_fn do_lsc_calibration;
  pixstack_eeprom_calib_fn do_dpc_calibration;
  pixstack_eeprom_calib_fn do_pdaf_calibration;
  pixstack_eeprom_calib_fn get_raw_data;
  void (*reserved[PIXSTACK_EEPROM_LIB_SLOTS - PIXSTACK_EEPROM_LIB_NAMED_SLOTS])(void);
} pixstack_eeprom_lib_func;

typedef const pixstack_eeprom_lib_func* (*pixstack_eeprom_open_lib_fn)(void);

#ifdef __cplusplus
#define PIXSTACK_STATIC_ASSERT static_assert
#else
#define PIXSTACK_STATIC_ASSERT _Static_assert
#endif

/* The phone's stack is 32-bit ARM: plug-ins built against it must agree on
 * the table's size there. */
PIXSTACK_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(pixstack_eeprom_lib_func) == 15856,
                       "plug-in table must be 15856 bytes on 32-bit builds");
PIXSTACK_STATIC_ASSERT(sizeof(pixstack_eeprom_lib_func) == PIXSTACK_EEPROM_LIB_SLOTS * sizeof(void*),
                       "plug-in table is pointer slots only");
PIXSTACK_STATIC_ASSERT(offsetof(pixstack_eeprom_ctrl, otp_size) ==
                           offsetof(pixstack_eeprom_ctrl, otp_data) + sizeof(const uint8_t*),
                       "otp_size follows otp_data");
PIXSTACK_STATIC_ASSERT(offsetof(pixstack_eeprom_ctrl, infinity_dac) == offsetof(pixstack_eeprom_ctrl, macro_dac) + 2 &&
                           offsetof(pixstack_eeprom_ctrl, starting_dac) ==
                               offsetof(pixstack_eeprom_ctrl, infinity_dac) + 2,
                       "AF DAC codes are consecutive");

/* The stack's common autofocus routine (libpixstack_eeprom_util.so), for a
 * plug-in's do_af_calibration slot. When the record reports the autofocus
 * item and macro_dac lies above infinity_dac, it sets af_initial_code to
 * infinity_dac, af_code_range to macro_dac - infinity_dac and af_calibrated
 * to 1, and returns 0. Otherwise (null record, no autofocus item, no lens
 * travel) it returns -1 and writes nothing. */
int eeprom_autofocus_calibration(pixstack_eeprom_ctrl* e_ctrl);

#ifdef __cplusplus
}
#endif

#endif
