/*
 * Sends printf-style messages to Android's log: the macro-made methods pack their variadic
 * arguments into a va_list for one shared helper, while vi passes on a list its caller already
 * holds.
 */
#include "Log.h"

#include <android/log.h>

namespace TavoCamImgSDK {

namespace {

// Uses up args: the caller may only va_end the list afterwards, so logging it twice needs a
// va_copy first.
void Write(int prio, const char* tag, const char* fmt, va_list args) { __android_log_vprint(prio, tag, fmt, args); }

}  // namespace

Log::~Log() = default;

// w and e deliberately log at debug priority: callers rely on it.
#define TAVO_LOG_AT(name, prio)                           \
  void Log::name(const char* tag, const char* fmt, ...) { \
    va_list args;                                         \
    va_start(args, fmt);                                  \
    Write(prio, tag, fmt, args);                          \
    va_end(args);                                         \
  }
TAVO_LOG_AT(i, ANDROID_LOG_INFO)
TAVO_LOG_AT(d, ANDROID_LOG_DEBUG)
TAVO_LOG_AT(w, ANDROID_LOG_DEBUG)
TAVO_LOG_AT(e, ANDROID_LOG_DEBUG)
#undef TAVO_LOG_AT

void Log::vi(const char* tag, const char* fmt, va_list args) { Write(ANDROID_LOG_INFO, tag, fmt, args); }

}  // namespace TavoCamImgSDK
