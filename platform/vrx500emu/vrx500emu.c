/* Fingerprint driver stand-in: interposes open/close/ioctl for "/dev/vrx500".
 * The records are decoded at their byte offsets, independently of the tool's
 * structures, so a layout mistake on the tool's side shows up here. */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include "vrx500emu.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

/* Calls to the exported open, close and ioctl variants are compared with the device path or with
   emu.fd; matches are answered here and the others go through the real_* wrappers to the C
   library. All answers depend on one static record, emu: open resets the session, start fills in
   the live handle, commands are checked against it, and shutdown or close clears it. Whether
   emu.script is null picks the mode in each handler: null means answers from emu.cfg plus an event
   log, non-null means answers from script bytes and an abort on a malformed record. */
#define EXPORT __attribute__((visibility("default")))

#define DEVICE_NODE "/dev/vrx500"
#define APP_NAME "fingerpr"
#define APP_REC_SIZE 48
#define CMD_REC_SIZE 40
#define MIN_REQ 4u
/* Both length limits hold in either mode and before the request is read; the limit that depends on
   the started app's buffer comes on top of them, in environment mode only. */
#define MAX_REQ 0x3FFC0u
#define LOGGED_REQ_MAX 4096u

enum { REQ_START = 100, REQ_SHUTDOWN = 101, REQ_COMMAND = 102 };

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef int (*close_fn)(int);
typedef int (*ioctl_fn)(int, unsigned long, ...);

static open_fn real_open_p;
static openat_fn real_openat_p;
static close_fn real_close_p;
static ioctl_fn real_ioctl_p;

/* RTLD_NEXT looks past this object, so the pointer found is the C library's function and not the
   interposed one of the same name, which would recurse without end. It aborts on failure, so the
   wrappers below use the result without a null test. */
static void* next_symbol(const char* name) {
  void* p = dlsym(RTLD_NEXT, name);
  if (p == NULL) {
    static const char msg[] = "vrx500emu: cannot find the C library's functions\n";
    (void)!write(2, msg, sizeof msg - 1);
    abort();
  }
  return p;
}

/* The pointer is looked up at the first call and kept. The mode is always passed on; the C library
   ignores it when the flags create nothing. */
static int real_open(const char* path, int flags, mode_t mode) {
  if (!real_open_p) real_open_p = (open_fn)next_symbol("open");
  return real_open_p(path, flags, mode);
}

static int real_openat(int dir, const char* path, int flags, mode_t mode) {
  if (!real_openat_p) real_openat_p = (openat_fn)next_symbol("openat");
  return real_openat_p(dir, path, flags, mode);
}

static int real_close(int fd) {
  if (!real_close_p) real_close_p = (close_fn)next_symbol("close");
  return real_close_p(fd);
}

static int real_ioctl(int fd, unsigned long req, void* arg) {
  if (!real_ioctl_p) real_ioctl_p = (ioctl_fn)next_symbol("ioctl");
  return real_ioctl_p(fd, req, arg);
}

/* ---- scenario ---- */

struct config {
  int nodev;
  /* Compared as a plain 64-bit number; it is never used as an address. */
  uint64_t handle;
  int start_rc;
  int start_store;
  long refuse_cmd;
  int refuse_rc;
  int refuse_has_status;
  int32_t refuse_status;
  int32_t fw_status;
  uint8_t version[4];
  int32_t chip_status;
  uint32_t chip_id;
  uint16_t chip_sn;
  int shutdown_rc;
  /* Points into the environment rather than to a copy, so it holds only while that variable is
     left unchanged. */
  const char* log_path;
};

static struct {
  int fd; /* emulated descriptor, -1 when closed */
  struct config cfg;
  /* An address in the caller's own memory, usable because the emulator runs in the same process.
     Scripted mode reads the current handle through it, so the variable must outlive the session. */
  uint64_t* slot; /* handle variable given at start */
  uint64_t live; /* handle of the running app, 0 if none */
  uint32_t buffer_size;
  /* scripted mode */
  uint8_t* script;
  size_t script_size;
  size_t script_pos;
} emu = {.fd = -1};

/* An empty variable counts as unset. Base 0 accepts prefixes, so "0x10" gives 16 and "010" gives
   8; text that is no number gives 0, not the default. */
static long long env_num(const char* name, long long def) {
  const char* v = getenv(name);
  if (v == NULL || *v == '\0') return def;
  return strtoll(v, NULL, 0);
}

/* Separate from env_num because a handle may use the top bit: 0xffffffffffffffff is kept here,
   while strtoll would clamp it to the largest signed value. */
static unsigned long long env_unum(const char* name, unsigned long long def) {
  const char* v = getenv(name);
  if (v == NULL || *v == '\0') return def;
  return strtoull(v, NULL, 0);
}

static void read_config(struct config* c) {
  memset(c, 0, sizeof *c);
  c->nodev = (int)env_num("VRX500_EMU_NODEV", 0);
  c->handle = env_unum("VRX500_EMU_HANDLE", 0x1234567890abcdefull);
  c->start_rc = (int)env_num("VRX500_EMU_START_RC", 0);
  c->start_store = (int)env_num("VRX500_EMU_START_STORE", 0);
  /* The default -1 matches no command where long has 64 bits, since an id widened from 32 unsigned
     bits is never negative. */
  c->refuse_cmd = (long)env_num("VRX500_EMU_REFUSE_CMD", -1);
  c->refuse_rc = (int)env_num("VRX500_EMU_REFUSE_RC", -1);
  /* Presence alone counts here, so an empty variable still makes a refusal write a status, namely
     0. */
  c->refuse_has_status = getenv("VRX500_EMU_REFUSE_STATUS") != NULL;
  c->refuse_status = (int32_t)env_num("VRX500_EMU_REFUSE_STATUS", 0);
  c->fw_status = (int32_t)env_num("VRX500_EMU_FW_STATUS", 0);
  unsigned v[4] = {1, 0, 12, 200};
  const char* ver = getenv("VRX500_EMU_VERSION");
  /* Parts that do not parse keep their defaults: "2.1" gives 2.1.12.200. Each part is then cut to
     its low byte. */
  if (ver != NULL) sscanf(ver, "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]);
  for (int i = 0; i < 4; ++i) c->version[i] = (uint8_t)v[i];
  c->chip_status = (int32_t)env_num("VRX500_EMU_CHIP_STATUS", 0);
  c->chip_id = (uint32_t)env_unum("VRX500_EMU_CHIP_ID", 0x3c);
  c->chip_sn = (uint16_t)env_unum("VRX500_EMU_CHIP_SN", 0x7f);
  c->shutdown_rc = (int)env_num("VRX500_EMU_SHUTDOWN_RC", 0);
  c->log_path = getenv("VRX500_EMU_LOG");
}

static uint8_t script_byte(void) { return emu.script_pos < emu.script_size ? emu.script[emu.script_pos++] : 0; }

/* Builds the value from the low byte up: bytes 34 12 (hex) give 0x1234. An exhausted script
   supplies zeros, so a short script still gives a defined value. */
static uint64_t script_le(int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= (uint64_t)script_byte() << (8 * i);
  return v;
}

/* Consumes four further bytes only when the low two bits are 2. Callers must therefore call it
   before they read any later part of the same event. */
static int script_rc(uint8_t m) {
  switch (m & 3) {
    case 1: return -1;
    case 2: {
      uint32_t u = (uint32_t)script_le(4);
      int32_t s;
      memcpy(&s, &u, sizeof s);
      return s;
    }
    default: return 0;
  }
}

/* ---- little-endian fields ---- */

static uint64_t le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

static uint32_t le32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

static void put_status(uint8_t* p, int32_t s) {
  uint32_t u;
  memcpy(&u, &s, sizeof u);
  put_le32(p, u);
}

static int all_zero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return 0;
  return 1;
}

/* ---- event log ---- */

static char* append_hex(char* out, const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < n; ++i) {
    *out++ = digits[p[i] >> 4];
    *out++ = digits[p[i] & 15];
  }
  return out;
}

static void log_event(const char* head, const uint8_t* rec, size_t rec_len, const uint8_t* extra, size_t extra_len) {
  if (emu.script != NULL || emu.cfg.log_path == NULL) return;
  /* The 32 spare bytes cover the two five-character labels, the newline and the terminators that
     snprintf writes and the next output overwrites. */
  size_t cap = strlen(head) + 2 * (rec_len + extra_len) + 32;
  char* line = malloc(cap);
  if (line == NULL) return;
  char* out = line + snprintf(line, cap, "%s", head);
  if (rec != NULL) {
    out += snprintf(out, 6, " rec=");
    out = append_hex(out, rec, rec_len);
  }
  if (extra != NULL) {
    out += snprintf(out, 6, " req=");
    out = append_hex(out, extra, extra_len);
  }
  *out++ = '\n';
  /* The file is opened and closed for each event, and the line goes out in one appending write, so
     lines already in the file are kept and nothing stays open between events. */
  int fd = real_open(emu.cfg.log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)!write(fd, line, (size_t)(out - line));
    real_close(fd);
  }
  free(line);
}

/* A record no correct caller sends: refused in normal mode, fatal when fuzzing. */
static int reject(const char* what, const char* why, int err, const uint8_t* rec, size_t n) {
  if (emu.script != NULL) {
    char msg[160];
    int len = snprintf(msg, sizeof msg, "vrx500emu: bad %s request: %s\n", what, why);
    (void)!write(2, msg, (size_t)len);
    abort();
  }
  char head[96];
  snprintf(head, sizeof head, "%s rc=-1 reject=%s", what, why);
  log_event(head, rec, n, NULL, 0);
  /* Set after logging, because the file calls in log_event may change errno. */
  errno = err;
  return -1;
}

/* Only negative results touch errno; zero and positive results go back to the caller unchanged. */
static int result(int rc) {
  if (rc < 0) errno = EIO;
  return rc;
}

/* ---- requests ---- */

static const char* check_app_record(const uint8_t* rec, int start) {
  if (le64(rec) == 0) return "slot";
  if (!start) return all_zero(rec + 8, APP_REC_SIZE - 8) ? NULL : "fields";
  const uint8_t* name = rec + 8;
  const uint8_t* nul = memchr(name, 0, 32);
  if (nul == NULL) return "name";
  /* Bytes after the terminator must be zero as well: "fingerpr" ends at record byte 16, so bytes
     16 to 39 are checked. This catches a name copied into a buffer that was not cleared. */
  if (!all_zero(nul, (size_t)(name + 32 - nul))) return "name_tail";
  if (rec[44] != 1) return "load_flag";
  if (!all_zero(rec + 45, 3)) return "padding";
  return NULL;
}

static int do_start(void* arg) {
  if (arg == NULL) return reject("start", "null", EFAULT, NULL, 0);
  uint8_t rec[APP_REC_SIZE];
  /* Working on a local copy puts no alignment demand on the caller's record and makes the checks,
     the answer and the log see the same bytes. */
  memcpy(rec, arg, sizeof rec);
  const char* bad = check_app_record(rec, 1);
  if (bad != NULL) return reject("start", bad, EINVAL, rec, sizeof rec);
  uint64_t* slot = (uint64_t*)(uintptr_t)le64(rec);
  uint32_t size = le32(rec + 40);

  if (emu.script != NULL) {
    uint8_t m = script_byte();
    int rc = script_rc(m);
    /* Remembered even when the scripted result is a failure, so later commands and the shutdown
       are compared with this variable. Script order is m, the result bytes, then the handle: m = 6
       takes four result bytes and then eight handle bytes. */
    emu.slot = slot;
    if (m & 4) *slot = script_le(8);
    return result(rc);
  }

  /* Sizes of 64 or less are refused so that the subtraction of 64 in do_command cannot wrap
     around. */
  if (size <= 64) return reject("start", "buffer_size", EINVAL, rec, sizeof rec);
  if (strcmp((const char*)rec + 8, APP_NAME) != 0) return reject("start", "unknown_app", ENOENT, rec, sizeof rec);
  if (emu.live != 0) return reject("start", "busy", EBUSY, rec, sizeof rec);

  int rc = emu.cfg.start_rc;
  /* With start_store set, a refused start still fills the caller's variable, but emu.live stays 0,
     so a command using that handle is rejected. */
  if (rc == 0 || emu.cfg.start_store) *slot = emu.cfg.handle;
  if (rc == 0) {
    emu.live = emu.cfg.handle;
    emu.slot = slot;
    emu.buffer_size = size;
  }
  char head[32];
  snprintf(head, sizeof head, "start rc=%d", rc);
  log_event(head, rec, sizeof rec, NULL, 0);
  return result(rc);
}

static int do_shutdown(void* arg) {
  if (arg == NULL) return reject("shutdown", "null", EFAULT, NULL, 0);
  uint8_t rec[APP_REC_SIZE];
  memcpy(rec, arg, sizeof rec);
  const char* bad = check_app_record(rec, 0);
  if (bad != NULL) return reject("shutdown", bad, EINVAL, rec, sizeof rec);
  uint64_t* slot = (uint64_t*)(uintptr_t)le64(rec);

  if (emu.script != NULL) {
    if (slot != emu.slot) return reject("shutdown", "slot_changed", EINVAL, rec, sizeof rec);
    if (*slot == 0) return reject("shutdown", "null_handle", EINVAL, rec, sizeof rec);
    return result(script_rc(script_byte()));
  }

  /* The live test comes first, so the caller's variable is read only while an app runs. The value
     in it is what must match; its address is not compared in this mode. */
  if (emu.live == 0 || *slot != emu.live) return reject("shutdown", "handle", EINVAL, rec, sizeof rec);
  int rc = emu.cfg.shutdown_rc;
  /* A non-zero result leaves the handle live, so commands keep working and shutdown can be tried
     again. */
  if (rc == 0) {
    emu.live = 0;
    emu.slot = NULL;
  }
  char head[32];
  snprintf(head, sizeof head, "shutdown rc=%d", rc);
  log_event(head, rec, sizeof rec, NULL, 0);
  return result(rc);
}

/* Builds the whole answer locally and then copies at most rsp_len bytes. The caller must already
   have checked that the request holds at least the four id bytes. */
static void app_answer(const uint8_t* req, uint32_t req_len, uint8_t* rsp, uint32_t rsp_len) {
  uint8_t out[140];
  size_t n;
  /* The filler depends on the position (byte 1 is 0x80, byte 2 is 0xEF), so a field read at a
     wrong offset shows up as an odd value. */
  for (size_t i = 0; i < sizeof out; ++i) out[i] = (uint8_t)(0xA5 ^ (i * 37));
  uint32_t id = le32(req);
  if (id == 100) {
    n = 140;
    put_status(out, emu.cfg.fw_status);
    memcpy(out + 4, emu.cfg.version, 4);
  } else if (id == 119) {
    n = 20;
    /* The length test comes first because the selector ends at byte 17; a shorter request is never
       read past its end. Chip id and serial are filled in even when the status is -22. */
    int ok = req_len >= 18 && le32(req + 4) == 1 && le32(req + 8) == 4 && le32(req + 12) == 12 &&
             (req[16] | req[17] << 8) >= 9 && (req[16] | req[17] << 8) <= 10;
    put_status(out, ok ? emu.cfg.chip_status : -22);
    put_le32(out + 12, emu.cfg.chip_id);
    out[16] = (uint8_t)emu.cfg.chip_sn;
    out[17] = (uint8_t)(emu.cfg.chip_sn >> 8);
  } else {
    n = 4;
    put_status(out, -38);
  }
  /* A short buffer gets a cut answer: 16 bytes for chip-id hold the status and the chip id but no
     serial. */
  memcpy(rsp, out, n < rsp_len ? n : rsp_len);
}

/* The record holds the handle at 0, request address at 8, request length at 16, response address
   at 24 and response length at 32. Bytes 20..23 and 36..39 are not checked, but they do appear in
   the logged record. */
static int do_command(void* arg) {
  if (arg == NULL) return reject("cmd", "null", EFAULT, NULL, 0);
  uint8_t rec[CMD_REC_SIZE];
  memcpy(rec, arg, sizeof rec);
  uint64_t handle = le64(rec);
  const uint8_t* req = (const uint8_t*)(uintptr_t)le64(rec + 8);
  uint32_t req_len = le32(rec + 16);
  uint8_t* rsp = (uint8_t*)(uintptr_t)le64(rec + 24);
  uint32_t rsp_len = le32(rec + 32);

  if (req_len < MIN_REQ || req_len > MAX_REQ) return reject("cmd", "req_len", EINVAL, rec, sizeof rec);
  if (req == NULL || rsp == NULL) return reject("cmd", "buffer", EFAULT, rec, sizeof rec);

  if (emu.script != NULL) {
    /* Before any start in this session there is no slot, and the handle is not checked. Afterwards
       it must equal what the caller's variable holds now, so a caller that changes the variable
       must pass the new value. */
    if (emu.slot != NULL && handle != *emu.slot) return reject("cmd", "handle_mismatch", EINVAL, rec, sizeof rec);
    uint8_t m = script_byte();
    int rc = script_rc(m);
    if (m & 4) {
      /* Measured after the result bytes are taken, so the response begins with the first byte that
         follows them. */
      size_t left = emu.script_size - emu.script_pos;
      size_t n = rsp_len < left ? rsp_len : left;
      memcpy(rsp, emu.script + emu.script_pos, n);
      emu.script_pos += n;
    }
    return result(rc);
  }

  /* These two rejections do not go through reject(), because their log line also carries the
     request bytes. With a buffer of 256, a request of 192 bytes passes and one of 193 does not. */
  const char* bad = NULL;
  if (emu.live == 0 || handle != emu.live)
    bad = "handle";
  else if (req_len > emu.buffer_size - 64)
    bad = "req_len";
  int rc = 0;
  if (bad == NULL) {
    if ((long)le32(req) == emu.cfg.refuse_cmd) {
      rc = emu.cfg.refuse_rc;
      /* A response shorter than four bytes gets no status word, as writing it would run past the
         caller's buffer. */
      if (emu.cfg.refuse_has_status && rsp_len >= 4) put_status(rsp, emu.cfg.refuse_status);
    } else {
      app_answer(req, req_len, rsp, rsp_len);
    }
  }
  char head[64];
  if (bad != NULL)
    snprintf(head, sizeof head, "cmd rc=-1 reject=%s", bad);
  else
    snprintf(head, sizeof head, "cmd rc=%d", rc);
  log_event(head, rec, sizeof rec, req, req_len < LOGGED_REQ_MAX ? req_len : LOGGED_REQ_MAX);
  if (bad != NULL) {
    errno = EINVAL;
    return -1;
  }
  return result(rc);
}

/* ---- interposed entry points ---- */

static int is_device(const char* path) { return path != NULL && strcmp(path, DEVICE_NODE) == 0; }

/* The scenario is taken first, so each attempt rereads the environment or uses up one script byte,
   including one that then ends in EBUSY. Only one descriptor can be open at a time. */
static int open_device(void) {
  int nodev;
  if (emu.script != NULL) {
    nodev = script_byte() == 0xEE;
  } else {
    read_config(&emu.cfg);
    nodev = emu.cfg.nodev;
  }
  if (nodev) {
    log_event("open err=ENOENT", NULL, 0, NULL, 0);
    errno = ENOENT;
    return -1;
  }
  if (emu.fd >= 0) {
    errno = EBUSY;
    return -1;
  }
  /* A real descriptor, so the number cannot clash with anything else. */
  int fd = real_open("/dev/null", O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  emu.fd = fd;
  emu.live = 0;
  emu.slot = NULL;
  emu.buffer_size = 0;
  char head[32];
  snprintf(head, sizeof head, "open fd=%d", fd);
  log_event(head, NULL, 0, NULL, 0);
  return fd;
}

/* The mode argument may be read only when the flags say the caller passed one; without them it is
   taken as 0. */
static mode_t mode_arg(int flags, va_list ap) { return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0; }

EXPORT int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (is_device(path)) return open_device();
  return real_open(path, flags, mode);
}

EXPORT int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (is_device(path)) return open_device();
  /* The call is forwarded to plain open, so the large-file flag that open64 implies has to be
     added by hand. */
  return real_open(path, flags | O_LARGEFILE, mode);
}

/* The C library's headers redirect open to this name in fortified programs when the flags are not
   a compile-time constant; without it such calls would bypass the emulator. */
EXPORT int __open_2(const char* path, int flags) {
  if (is_device(path)) return open_device();
  return real_open(path, flags, 0);
}

EXPORT int __open64_2(const char* path, int flags) {
  if (is_device(path)) return open_device();
  return real_open(path, flags | O_LARGEFILE, 0);
}

EXPORT int openat(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  /* The device path is absolute, so the directory descriptor has no bearing on it. */
  if (is_device(path)) return open_device();
  return real_openat(dir, path, flags, mode);
}

EXPORT int openat64(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  if (is_device(path)) return open_device();
  return real_openat(dir, path, flags | O_LARGEFILE, mode);
}

EXPORT int close(int fd) {
  /* emu.fd is -1 while closed, so without the sign test close(-1) would be taken for the device.
     The state is cleared before the real close gives the number back for reuse. */
  if (fd >= 0 && fd == emu.fd) {
    char head[32];
    snprintf(head, sizeof head, "close fd=%d", fd);
    log_event(head, NULL, 0, NULL, 0);
    emu.fd = -1;
    emu.live = 0; /* closing the driver unloads the app */
    emu.slot = NULL;
  }
  return real_close(fd);
}

EXPORT int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  /* Another descriptor's request goes through even if its number is 100, 101 or 102, since those
     values mean something only on the device. */
  if (fd < 0 || fd != emu.fd) return real_ioctl(fd, request, arg);
  switch (request) {
    case REQ_START: return do_start(arg);
    case REQ_SHUTDOWN: return do_shutdown(arg);
    case REQ_COMMAND: return do_command(arg);
    default: errno = ENOTTY; return -1;
  }
}

/* Replaces any earlier script and starts at its first byte. The descriptor and slot are untouched,
   so a session already open carries on under the new mode. */
EXPORT void vrx500emu_script(const uint8_t* data, size_t size) {
  free(emu.script);
  emu.script = NULL;
  emu.script_size = 0;
  emu.script_pos = 0;
  if (data == NULL) return;
  /* Never NULL in scripted mode, even for an empty script. */
  emu.script = malloc(size ? size : 1);
  if (emu.script == NULL) abort();
  if (size) memcpy(emu.script, data, size);
  emu.script_size = size;
}

EXPORT int vrx500emu_open_count(void) { return emu.fd >= 0 ? 1 : 0; }
