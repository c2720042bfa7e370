/* vrx500emu: a stand-in for the fingerprint driver behind "/dev/vrx500" and
 * its "fingerpr" secure app, for running vrx500_test without the hardware.
 *
 * Load it with LD_PRELOAD (after a sanitizer runtime, if the program has one)
 * or link it into a test: it answers open/close of "/dev/vrx500" with a
 * descriptor of its own and ioctl requests 100 (start), 101 (shutdown) and
 * 102 (command) on it; every other call goes to the C library. It checks each
 * record like a strict driver (refusing a bad one with -1/EINVAL).
 *
 * Scenario, read from the environment at each open of the device:
 *   VRX500_EMU_NODEV=1          the node does not exist (open fails, ENOENT)
 *   VRX500_EMU_HANDLE=n         handle handed out at start (default 0x1234567890abcdef)
 *   VRX500_EMU_START_RC=n       start result (default 0); non-zero leaves the app stopped
 *   VRX500_EMU_START_STORE=1    store the handle even when start is refused
 *   VRX500_EMU_REFUSE_CMD=id    the driver refuses commands with this id (100, 119)
 *   VRX500_EMU_REFUSE_RC=n      result of that refusal (default -1)
 *   VRX500_EMU_REFUSE_STATUS=n  status word written to the response before refusing
 *                               (default: the response is left untouched)
 *   VRX500_EMU_FW_STATUS=n      app status for open-framework (100), default 0
 *   VRX500_EMU_VERSION=a.b.c.d  framework version bytes (default 1.0.12.200)
 *   VRX500_EMU_CHIP_STATUS=n    app status for chip-id (119), default 0
 *   VRX500_EMU_CHIP_ID=n        chip id (default 0x3c)
 *   VRX500_EMU_CHIP_SN=n        chip serial, 16-bit (default 0x7f)
 *   VRX500_EMU_SHUTDOWN_RC=n    shutdown result (default 0); non-zero keeps the app running
 *   VRX500_EMU_LOG=path         append one line per event to this file:
 *       open fd=N | open err=ENOENT
 *       start rc=R [reject=why] rec=<48 bytes hex>
 *       cmd rc=R [reject=why] rec=<40 bytes hex> req=<request bytes hex, at most 4096>
 *       shutdown rc=R [reject=why] rec=<48 bytes hex>
 *       close fd=N
 *   Negative results other than rejections come back as that value with errno EIO.
 *
 * The app answers open-framework with status, the version bytes at 4..7 and a
 * fixed non-zero filler in the rest; chip-id with status, chip id at 12..15,
 * serial at 16..17 and filler elsewhere. A chip-id request whose words 1..3
 * are not 1, 4, 12 or whose selector is not 9 or 10 gets status -22; an
 * unknown command id gets status -38. Responses never exceed rsp_len. */
#ifndef VRX500EMU_H
#define VRX500EMU_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* In-process scripted mode (for fuzzing): from now on every answer comes from
 * `data` (copied) instead of the environment, and a record that no correct
 * caller would send aborts the process. Each event takes bytes in order
 * (missing bytes read as 0):
 *   open:     1 byte; 0xEE means the node does not exist.
 *   start:    1 byte m; result by m&3 (0: 0, 1: -1, 2: next 4 bytes LE, 3: 0);
 *             m&4: store the next 8 bytes (LE) as the handle, whatever the result.
 *   command:  1 byte m; result as above; m&4: copy the next bytes (at most
 *             rsp_len) into the response.
 *   shutdown: 1 byte m; result as above.
 * Passing NULL returns to the environment-driven mode. */
void vrx500emu_script(const uint8_t* data, size_t size);

/* Descriptors of the device currently open. */
int vrx500emu_open_count(void);

#ifdef __cplusplus
}
#endif

#endif
