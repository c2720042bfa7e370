/* Log stand-in: formats each call and hands it to the installed sink, or
 * writes one logcat-like line ("I/tag: message") to standard error. */
#include <android/log.h>
#include <liblog_capture.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#define EXPORT __attribute__((visibility("default")))

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static liblog_sink_fn g_sink;
static void* g_ctx;
static int g_stderr_enabled = 1;

static char prio_letter(int prio) {
  static const char letters[] = "??VDIWEFS";
  return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? letters[prio] : '?';
}

EXPORT void liblog_set_sink(liblog_sink_fn sink, void* ctx) {
  pthread_mutex_lock(&g_lock);
  g_sink = sink;
  g_ctx = ctx;
  pthread_mutex_unlock(&g_lock);
}

EXPORT void liblog_set_stderr_enabled(int enabled) {
  pthread_mutex_lock(&g_lock);
  g_stderr_enabled = enabled != 0;
  pthread_mutex_unlock(&g_lock);
}

EXPORT int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
  char small[1024];
  char* text = small;
  if (fmt == NULL) fmt = "(null)";
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(small, sizeof small, fmt, ap);
  if (n < 0) {
    va_end(copy);
    return -1;
  }
  if ((size_t)n >= sizeof small) {
    text = malloc((size_t)n + 1);
    if (text) {
      vsnprintf(text, (size_t)n + 1, fmt, copy);
    } else {
      text = small; /* keep the truncated form */
    }
  }
  va_end(copy);

  /* The sink runs under the lock so that removing it waits for calls in
   * flight on other threads; a sink must not log itself. */
  pthread_mutex_lock(&g_lock);
  if (g_sink) {
    g_sink(prio, tag, text, g_ctx);
  } else if (g_stderr_enabled) {
    fprintf(stderr, "%c/%s: %s\n", prio_letter(prio), tag ? tag : "", text);
  }
  pthread_mutex_unlock(&g_lock);
  if (text != small) free(text);
  return n;
}

EXPORT int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return n;
}
