// How camimg shows the bytes of a code: one escaped line, hex, or JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Report.h"
#include "TavoCamImgSDK.h"

namespace camimg {

// True when the bytes are UTF-8 (NULs allowed).
bool IsUtf8(const uint8_t* data, size_t size);

// The length of the UTF-8 sequence that starts the bytes (1 to 4), or 0 when
// they do not start with one (no overlong forms, surrogates or values past
// U+10FFFF; size 0 gives 0).
size_t Utf8Length(const uint8_t* data, size_t size);

// The bytes on one line: newline, return, tab and backslash as \n, \r, \t
// and a doubled backslash; other control bytes, DEL, and every byte above 0x7f
// of a payload that is not UTF-8 as \xHH. Valid UTF-8 stays as it is.
std::string Escaped(const uint8_t* data, size_t size);

// Lowercase hex digits, two per byte.
std::string Hex(const uint8_t* data, size_t size);

// [[x, y] x 4].
json CornersJson(const TavoCamImgSDK::CodePoint corners[4]);

}  // namespace camimg
