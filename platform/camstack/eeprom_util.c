/* libpixstack_eeprom_util.so: the camera stack's common calibration routines
 * that plug-ins place in their tables. */
#include <pixstack_eeprom.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int eeprom_autofocus_calibration(pixstack_eeprom_ctrl* e_ctrl) {
  if (!e_ctrl || !e_ctrl->calib_items.af_item) return -1;
  /* Without travel from infinity to macro there is nothing to tune. */
  if (e_ctrl->macro_dac <= e_ctrl->infinity_dac) return -1;
  e_ctrl->af_initial_code = e_ctrl->infinity_dac;
  e_ctrl->af_code_range = (uint16_t)(e_ctrl->macro_dac - e_ctrl->infinity_dac);
  e_ctrl->af_calibrated = 1;
  return 0;
}
