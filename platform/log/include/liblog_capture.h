/* Host-only extension of the log stand-in: lets a test or tool take the
 * formatted lines instead of standard error. Not part of the phone's API. */
#ifndef TAVO_PLATFORM_LIBLOG_CAPTURE_H
#define TAVO_PLATFORM_LIBLOG_CAPTURE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Called once per log call with the priority, the tag (may be null) and the
 * fully formatted message. Calls are serialised; a sink must not log. */
typedef void (*liblog_sink_fn)(int prio, const char* tag, const char* msg, void* ctx);

/* Installs a sink; a null sink restores the default (one line on stderr).
 * Returns once no call is running the previous sink. */
void liblog_set_sink(liblog_sink_fn sink, void* ctx);

/* With 0, the default sink drops every line (quiet tools); 1 restores it. */
void liblog_set_stderr_enabled(int enabled);

#ifdef __cplusplus
}
#endif

#endif
