/* pixstack_otp_loader: does what the camera stack does with a module's EEPROM
 * plug-in, on a host.
 *
 *   pixstack_otp_loader PLUGIN OTP_FILE
 *
 * PLUGIN is the plug-in's file name ("libpixstack_<name>.so", found the way
 * dlopen searches) or a path to it; its entry is "<name>_open_lib". The OTP
 * image is read whole into a control record, then the table's format and
 * items entries run, then its autofocus slot when the module supplies AF.
 * The outcome goes to standard output; exit status 0 once the plug-in ran,
 * 1 when it or the image cannot be loaded, 2 for a usage error. */
#include <pixstack_eeprom.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PREFIX "libpixstack_"
#define SUFFIX ".so"
#define OPEN_LIB "_open_lib"
/* EEPROMs are a few KiB; anything far larger is not an OTP image. */
#define OTP_MAX_BYTES (1u << 20)

/* "dir/libpixstack_<name>.so" -> "<name>_open_lib"; 0 if it does not fit. */
static int open_lib_symbol(const char* plugin, char* out, size_t out_size) {
  const char* base = strrchr(plugin, '/');
  base = base ? base + 1 : plugin;
  size_t len = strlen(base);
  size_t pre = strlen(PREFIX), suf = strlen(SUFFIX);
  if (len <= pre + suf || strncmp(base, PREFIX, pre) != 0 || strcmp(base + len - suf, SUFFIX) != 0) {
    return 0;
  }
  size_t name_len = len - pre - suf;
  if (name_len + strlen(OPEN_LIB) + 1 > out_size) return 0;
  memcpy(out, base + pre, name_len);
  strcpy(out + name_len, OPEN_LIB);
  return 1;
}

/* Reads the whole file; the buffer is never null, even for an empty file. */
static uint8_t* read_image(const char* path, uint32_t* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  size_t cap = 4096, len = 0;
  uint8_t* buf = malloc(cap);
  while (buf) {
    size_t n = fread(buf + len, 1, cap - len, f);
    len += n;
    if (len < cap) break;
    if (cap >= OTP_MAX_BYTES) {
      free(buf);
      buf = NULL;
      break;
    }
    uint8_t* grown = realloc(buf, cap * 2);
    if (!grown) free(buf);
    buf = grown;
    cap *= 2;
  }
  if (buf && ferror(f)) {
    free(buf);
    buf = NULL;
  }
  fclose(f);
  *size = (uint32_t)len;
  return buf;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: pixstack_otp_loader PLUGIN OTP_FILE\n");
    return 2;
  }
  char symbol[256];
  if (!open_lib_symbol(argv[1], symbol, sizeof symbol)) {
    fprintf(stderr, "pixstack_otp_loader: %s is not named libpixstack_<name>.so\n", argv[1]);
    return 2;
  }
  pixstack_eeprom_ctrl e_ctrl;
  memset(&e_ctrl, 0, sizeof e_ctrl);
  uint8_t* image = read_image(argv[2], &e_ctrl.otp_size);
  if (!image) {
    fprintf(stderr, "pixstack_otp_loader: cannot read OTP image %s\n", argv[2]);
    return 1;
  }
  e_ctrl.otp_data = image;

  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "pixstack_otp_loader: %s\n", dlerror());
    free(image);
    return 1;
  }
  int rc = 1;
  pixstack_eeprom_open_lib_fn open_lib = (pixstack_eeprom_open_lib_fn)dlsym(lib, symbol);
  const pixstack_eeprom_lib_func* table = open_lib ? open_lib() : NULL;
  if (!open_lib) {
    fprintf(stderr, "pixstack_otp_loader: %s has no %s\n", argv[1], symbol);
  } else if (!table || !table->format_calibration_data || !table->get_calibration_items) {
    fprintf(stderr, "pixstack_otp_loader: %s returned no usable table\n", symbol);
  } else {
    table->format_calibration_data(&e_ctrl);
    table->get_calibration_items(&e_ctrl);
    const pixstack_calib_items* items = &e_ctrl.calib_items;
    printf("AF valid: %d\n", items->af_item ? 1 : 0);
    printf("macro DAC: %u\n", (unsigned)e_ctrl.macro_dac);
    printf("infinity DAC: %u\n", (unsigned)e_ctrl.infinity_dac);
    printf("starting DAC: %u\n", (unsigned)e_ctrl.starting_dac);
    printf("calibration items: wbc=%d af=%d lsc=%d dpc=%d pdaf=%d\n", (int)items->wbc_item, (int)items->af_item,
           (int)items->lsc_item, (int)items->dpc_item, (int)items->pdaf_item);
    if (items->af_item && table->do_af_calibration) {
      if (table->do_af_calibration(&e_ctrl) == 0) {
        printf("AF calibration: initial code %u, range %u\n", (unsigned)e_ctrl.af_initial_code,
               (unsigned)e_ctrl.af_code_range);
      } else {
        printf("AF calibration: failed\n");
      }
    }
    fflush(stdout);
    rc = 0;
  }
  dlclose(lib);
  free(image);
  return rc;
}
