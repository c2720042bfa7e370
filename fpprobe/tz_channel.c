/*
 * Packs each request into a zeroed record on the stack and hands its address to the driver in a
 * single ioctl. Starting passes the address of the caller's handle variable, while a command
 * carries the handle by value, so the app has to be started before commands are sent and shut down
 * after the last one. Start and shutdown return the driver's result unchanged, but a refused
 * command is folded into TZ_FAILED.
 */
#include "tz_channel.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>

/* The driver reads these records at fixed offsets (64-bit layout). */
#define LAYOUT64(cond) _Static_assert(sizeof(void*) != 8 || (cond), #cond)
/* 8 bytes of pointer, 32 of name and 4 + 1 + 3 at the end make 48. With 4-byte pointers the
   condition is true at once, so these checks bind only the 64-bit build. */
LAYOUT64(sizeof(struct tz_app_request) == 48);
LAYOUT64(offsetof(struct tz_app_request, handle_slot) == 0);
LAYOUT64(offsetof(struct tz_app_request, app_name) == 8);
LAYOUT64(offsetof(struct tz_app_request, buffer_size) == 40);
LAYOUT64(offsetof(struct tz_app_request, load_flag) == 44);
LAYOUT64(offsetof(struct tz_app_request, padding) == 45);
LAYOUT64(sizeof(struct tz_cmd_request) == 40);
LAYOUT64(offsetof(struct tz_cmd_request, handle) == 0);
LAYOUT64(offsetof(struct tz_cmd_request, req_buf) == 8);
LAYOUT64(offsetof(struct tz_cmd_request, req_len) == 16);
LAYOUT64(offsetof(struct tz_cmd_request, rsp_buf) == 24);
LAYOUT64(offsetof(struct tz_cmd_request, rsp_len) == 32);
_Static_assert(sizeof(uint64_t) == 8, "handle is 64-bit");

int tzc_start_app(uint64_t* handle_slot, int fd, const char* app_name, uint32_t buffer_size) {
  const char* name = app_name ? app_name : "";
  struct tz_app_request req;
  memset(&req, 0, sizeof req);
  req.handle_slot = handle_slot;
  snprintf(req.app_name, sizeof req.app_name, "%s", name);
  req.buffer_size = buffer_size;
  req.load_flag = 1;

  int r = ioctl(fd, IOCTL_START_APP, &req);
  if (r != TZ_OK) printf("%s: Loading app [%s] failed\n", __func__, name);
  return r;
}

int tzc_shutdown_app(uint64_t* handle_slot, int fd) {
  if (handle_slot == NULL || *handle_slot == TZ_NO_HANDLE) {
    printf("%s: Cannot shutdown as the handle is NULL\n", __func__);
    return TZ_OK;
  }
  /* Only the slot is filled in; name, buffer size and load flag go out as zero. */
  struct tz_app_request req;
  memset(&req, 0, sizeof req);
  req.handle_slot = handle_slot;

  int r = ioctl(fd, IOCTL_SHUTDOWN_APP, &req);
  if (r != TZ_OK) printf("%s: Failed with ret = %d\n", __func__, r);
  return r;
}

int send_command_to_tz(uint64_t handle, int fd, const void* req_buf, uint32_t req_len, void* rsp_buf,
                       uint32_t rsp_len) {
  if (req_len < MIN_REQUEST_LEN || req_len > MAX_REQUEST_LEN) return TZ_FAILED;

  /* Padding is cleared too, so the driver never sees stack garbage. */
  struct tz_cmd_request cmd;
  memset(&cmd, 0, sizeof cmd);
  cmd.handle = handle;
  cmd.req_buf = req_buf;
  cmd.req_len = req_len;
  cmd.rsp_buf = rsp_buf;
  cmd.rsp_len = rsp_len;

  /* Only 0 counts as delivered: a positive ioctl result becomes -1 too, and the printed line is
     the one place its value survives. */
  int r = ioctl(fd, IOCTL_SEND_COMMAND, &cmd);
  if (r == TZ_OK) return TZ_OK;
  printf("%s: ioctl err %d with fd: %d\n", __func__, r, fd);
  return TZ_FAILED;
}
