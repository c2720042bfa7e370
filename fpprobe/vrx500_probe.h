/* vrx500_test's probe sequence: open the driver, start the "fingerpr" app,
 * print the framework version and the chip's id and serial, stop the app.
 * Everything, errors included, is printed to stdout. */
#ifndef FPPROBE_VRX500_PROBE_H
#define FPPROBE_VRX500_PROBE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Build-time: the 16-bit selector sent in the chip-id request (9 or 10). */
#ifndef CHIP_ID_SELECTOR
#define CHIP_ID_SELECTOR 10
#endif

#define VRX500_DEVICE_NODE "/dev/vrx500"
#define VRX500_APP_NAME "fingerpr"
#define VRX500_APP_BUFFER_SIZE 0x40000u

enum {
  CMD_OPEN_FRAMEWORK = 100,
  CMD_CHIP_ID = 119,
};

enum {
  OPEN_FRAMEWORK_REQ_SIZE = 1032,
  OPEN_FRAMEWORK_RSP_SIZE = 140,
  FRAMEWORK_INFO_SIZE = 133, /* response bytes 4..136; the version is its first 4 */
  CHIP_ID_REQ_SIZE = 28,
  CHIP_ID_RSP_SIZE = 20,
};

/* Results: 0 success (also the app's status for success); -1 the probe's own
 * failure (no device node, no buffer, a command not delivered). Any other value
 * is the app's status. */
enum {
  PROBE_OK = 0,
  PROBE_FAILED = -1,
};

/* Process-wide: the driver descriptor and the app handle the driver stores. */
extern int driver_fd;
extern uint64_t app_handle;

/* Sends the open-framework command; on success copies the framework
 * information (FRAMEWORK_INFO_SIZE bytes) into `info`. Returns -1 when the
 * send fails, otherwise the app's status. */
int open_framework(uint8_t* info);

/* Sends the chip-id command; when it was delivered, stores the chip id and
 * serial (whatever the status). Returns -1 when a buffer cannot be allocated
 * or the send fails, otherwise the app's status. */
int get_chip_id(uint32_t* chip_id, uint32_t* serial);

/* The whole run; the program's exit value: 0, or -1 when the device node
 * cannot be opened. Every run starts with no app handle. */
int run_probe(void);

#ifdef __cplusplus
}
#endif

#endif
