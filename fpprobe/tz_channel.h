/* Channel to the fingerprint trusted app through the vrx500 driver: start the
 * app, send it command buffers, shut it down. One ioctl per call on a
 * descriptor the caller opened; no state is kept here. Messages go to stdout. */
#ifndef FPPROBE_TZ_CHANNEL_H
#define FPPROBE_TZ_CHANNEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Plain request numbers, not _IOC-encoded codes: the driver expects these. */
enum {
  IOCTL_START_APP = 100,
  IOCTL_SHUTDOWN_APP = 101,
  IOCTL_SEND_COMMAND = 102,
};

/* Inclusive bounds of a command's request length; the upper one is 64 bytes
 * below the 0x40000 buffer size the tool asks for at start. */
#define MIN_REQUEST_LEN 4u
#define MAX_REQUEST_LEN 0x3FFC0u

#define TZ_APP_NAME_SIZE 32

/* Results: 0 is success for the driver and the channel alike; -1 is the
 * channel's own failure (other non-zero values are the driver's). A handle of
 * 0 means no app is started. */
enum {
  TZ_OK = 0,
  TZ_FAILED = -1,
};
#define TZ_NO_HANDLE 0u

/* Start and shutdown record: 48 bytes on the 64-bit build. */
struct tz_app_request {
  uint64_t* handle_slot; /* where the driver stores the handle */
  char app_name[TZ_APP_NAME_SIZE]; /* NUL-terminated, zero-filled */
  uint32_t buffer_size;
  uint8_t load_flag;
  uint8_t padding[3];
};

/* One command: 40 bytes on the 64-bit build (4 padding bytes after each length). */
struct tz_cmd_request {
  uint64_t handle; /* the handle value itself */
  const void* req_buf;
  uint32_t req_len;
  void* rsp_buf;
  uint32_t rsp_len;
};

/* Asks the driver to load `app_name` (cut to 31 characters in the record);
 * the driver stores the app's handle in *handle_slot. Returns the ioctl
 * result: 0, or the driver's non-zero result after printing a message. A null
 * name is sent as an empty one. */
int tzc_start_app(uint64_t* handle_slot, int fd, const char* app_name, uint32_t buffer_size);

/* Stops the app whose handle *handle_slot holds. A 0 handle (or a null slot)
 * means nothing is started: prints a note, returns 0, sends nothing.
 * Otherwise returns the ioctl result. The handle variable is never written. */
int tzc_shutdown_app(uint64_t* handle_slot, int fd);

/* Sends one command. 0 when the driver accepted it, -1 when it refused (a
 * message is printed) or req_len is outside [MIN_REQUEST_LEN,
 * MAX_REQUEST_LEN] (silently, without a request). */
int send_command_to_tz(uint64_t handle, int fd, const void* req_buf, uint32_t req_len, void* rsp_buf, uint32_t rsp_len);

#ifdef __cplusplus
}
#endif

#endif
