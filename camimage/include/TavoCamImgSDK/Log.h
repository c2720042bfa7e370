// Formatted messages to the Android log. w and e write at debug priority.
#pragma once

#include <cstdarg>

#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

class TAVO_API Log {
 public:
  Log() = default;
  virtual ~Log();

  static void i(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  static void d(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  static void w(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  static void e(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  static void vi(const char* tag, const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));
};

}  // namespace TavoCamImgSDK
