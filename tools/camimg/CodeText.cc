/*
 * Turns the raw bytes of a code into printable text and JSON. The UTF-8 check steps through the
 * data one sequence at a time, and its verdict on the whole payload decides how the escaper treats
 * bytes from 0x80 up. No state is kept between calls, and data comes as pointer and length, so
 * zero bytes are ordinary content.
 */
#include "CodeText.h"

namespace camimg {

size_t Utf8Length(const uint8_t* d, size_t n) {
  if (n == 0) return 0;
  const uint8_t c = d[0];
  size_t len;
  uint32_t cp;
  if (c < 0x80) {
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((d[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d[k] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0 with len 2, below kLeast[2] = 0x80, and is refused; E2 82 AC gives 0x20AC
  // and returns 3.
  if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool IsUtf8(const uint8_t* d, size_t n) {
  for (size_t i = 0; i < n;) {
    const size_t len = Utf8Length(d + i, n - i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string Escaped(const uint8_t* d, size_t n) {
  // Decided once for the whole payload: C3 A9 passes unchanged, but C3 A9 FF comes out as
  // \xc3\xa9\xff.
  const bool utf8 = IsUtf8(d, n);
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = d[i];
    if (c == '\n') {
      s += "\\n";
    } else if (c == '\r') {
      s += "\\r";
    } else if (c == '\t') {
      s += "\\t";
    } else if (c == '\\') {
      s += "\\\\";
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
      s += "\\x";
      s += kDigits[c >> 4];
      s += kDigits[c & 15];
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

std::string Hex(const uint8_t* d, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s(2 * n, '0');
  for (size_t i = 0; i < n; ++i) s[2 * i] = kDigits[d[i] >> 4], s[2 * i + 1] = kDigits[d[i] & 15];
  return s;
}

json CornersJson(const TavoCamImgSDK::CodePoint corners[4]) {
  json list = json::array();
  for (int i = 0; i < 4; ++i) list.push_back({corners[i].x, corners[i].y});
  return list;
}

}  // namespace camimg
