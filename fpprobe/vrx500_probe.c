/*
 * Holds one fixed conversation with the fingerprint app and prints the answers. run_probe sets the
 * two globals that open_framework and get_chip_id read for their sends, so neither works before
 * the device is open and the app started. Messages are byte buffers with the command number in the
 * first four request bytes and the app's status in the first four response bytes. A failed step is
 * printed but leaves the exit value alone; only a device that cannot be opened changes it.
 */
#include "vrx500_probe.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "tz_channel.h"

int driver_fd = -1;
uint64_t app_handle;

/* The app speaks little-endian whatever the host. */
static void put_le16(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

static void put_le32(uint8_t* p, uint32_t v) {
  put_le16(p, (uint16_t)v);
  put_le16(p + 2, (uint16_t)(v >> 16));
}

static uint16_t get_le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

/* The upper half is widened before the shift, since a value of 0x8000 or more would not fit a
   promoted int once shifted by 16. */
static uint32_t get_le32(const uint8_t* p) { return (uint32_t)get_le16(p) | ((uint32_t)get_le16(p + 2) << 16); }

/* Copies the bits instead of converting the value, so FF FF FF FF reads as -1 on any compiler. */
static int32_t get_status(const uint8_t* rsp) {
  uint32_t u = get_le32(rsp);
  int32_t s;
  memcpy(&s, &u, sizeof s);
  return s;
}

int open_framework(uint8_t* info) {
  uint8_t req[OPEN_FRAMEWORK_REQ_SIZE];
  /* Cleared so that a send the driver refused reports status 0, not garbage. */
  uint8_t rsp[OPEN_FRAMEWORK_RSP_SIZE];
  memset(req, 0, sizeof req);
  memset(rsp, 0, sizeof rsp);
  put_le32(req, CMD_OPEN_FRAMEWORK);

  if (send_command_to_tz(app_handle, driver_fd, req, sizeof req, rsp, sizeof rsp) != TZ_OK) {
    printf("%s: error sending open_framework command: status = %d\n", __func__, get_status(rsp));
    return PROBE_FAILED;
  }
  /* Copied whenever the command was delivered, even if the status is not 0. `info` must have room
     for all 133 bytes; the source ends at byte 136 of 140. */
  memcpy(info, rsp + 4, FRAMEWORK_INFO_SIZE);
  return get_status(rsp);
}

int get_chip_id(uint32_t* chip_id, uint32_t* serial) {
  uint8_t* req = malloc(CHIP_ID_REQ_SIZE);
  if (req == NULL) return PROBE_FAILED;
  uint8_t* rsp = calloc(1, CHIP_ID_RSP_SIZE);
  if (rsp == NULL) {
    free(req);
    return PROBE_FAILED;
  }
  memset(req, 0, CHIP_ID_REQ_SIZE);
  put_le32(req, CMD_CHIP_ID);
  put_le32(req + 4, 1);
  put_le32(req + 8, 4);
  put_le32(req + 12, 12);
  /* Fills bytes 16 and 17; the remaining ten stay zero from the memset and are sent too. */
  put_le16(req + 16, CHIP_ID_SELECTOR);

  int result;
  if (send_command_to_tz(app_handle, driver_fd, req, CHIP_ID_REQ_SIZE, rsp, CHIP_ID_RSP_SIZE) != TZ_OK) {
    /* Deliberately the same line format as open_framework's. */
    printf("%s: error sending open_framework command: status = %d\n", __func__, get_status(rsp));
    result = PROBE_FAILED;
  } else {
    *chip_id = get_le32(rsp + 12);
    *serial = get_le16(rsp + 16);
    result = get_status(rsp);
  }
  free(req);
  free(rsp);
  return result;
}

int run_probe(void) {
  uint8_t info[FRAMEWORK_INFO_SIZE];
  uint32_t chip_id = 0;
  uint32_t serial = 0;
  memset(info, 0, sizeof info);
  /* If the start stores no handle, this zero makes tzc_shutdown_app print its note instead of
     sending a request. */
  app_handle = TZ_NO_HANDLE;

  driver_fd = open(VRX500_DEVICE_NODE, O_RDWR);
  if (driver_fd < 0) {
    printf("error opening vrx500 driver\n");
    return PROBE_FAILED;
  }

  /* Each step runs whatever the earlier ones returned. */
  int e = tzc_start_app(&app_handle, driver_fd, VRX500_APP_NAME, VRX500_APP_BUFFER_SIZE);
  if (e != TZ_OK) printf("Failed to start TZ app: %s (error=%d)\n", VRX500_APP_NAME, e);

  e = open_framework(info);
  if (e != PROBE_OK)
    printf("Failed to open framework: %d\n", e);
  else
    printf("TVF version %d.%d.%d.%d\n", info[0], info[1], info[2], info[3]);

  e = get_chip_id(&chip_id, &serial);
  if (e != PROBE_OK) {
    printf("Failed to get chip id: %d\n", e);
  } else {
    printf("VRX500 Chip ID: 0x%x\n", chip_id);
    printf("VRX500 Chip SN: 0x%x\n", serial);
  }

  e = tzc_shutdown_app(&app_handle, driver_fd);
  if (e != TZ_OK) printf("Failed to stop TZ app: %s (error=%d)\n", VRX500_APP_NAME, e);

  close(driver_fd);
  driver_fd = -1;
  return PROBE_OK;
}
