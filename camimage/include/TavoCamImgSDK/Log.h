// Formatted messages to the Android log. w and e write at debug priority.
#pragma once

#include <cstdarg>

#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

class TAVO_API Log {
 public:
  Log() = default;
  virtual ~Log();

  // Info priority; tag names the source, fmt and the rest are printf's.
  static void i(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Debug priority.
  static void d(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Warning, written at debug priority.
  static void w(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Error, written at debug priority.
  static void e(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // i with the values in a va_list.
  static void vi(const char* tag, const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));
};

}  // namespace TavoCamImgSDK
