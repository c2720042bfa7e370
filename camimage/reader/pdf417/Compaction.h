// PDF417 data codewords to the payload's bytes (high-level decoding): text
// compaction in its four submodes (alpha, lower, mixed, punctuation, with
// their shifts and latches), byte compaction (901, and 924 for a multiple
// of six bytes), numeric compaction (902), the byte shift 913, ECI
// designators (925-927) and the Macro PDF417 control block (928, with the
// optional fields 923 and the terminator 922). Takes the corrected data
// codewords after the length descriptor; hands on bytes and what the
// symbol says of them.
#pragma once

#include <string>
#include <vector>

namespace TavoCamImgSDK {
namespace reader {

struct Pdf417MacroField {
  int designator = 0;  // 0 file name, 1 segment count, 2 time stamp, 3 sender, 4 addressee, 5 file size, 6 checksum
  std::string value;  // as decoded: text, or the number's digits
};

struct Pdf417Content {
  std::string bytes;
  // The ECI designators met, in order (the bytes are kept as encoded).
  std::vector<int> ecis;
  int ec_level = -1;
  int rows = 0, columns = 0;
  bool reader_init = false;
  // Macro PDF417: this symbol's segment (0-based), the file id (each
  // codeword as three digits), whether it is the last segment, and the
  // optional fields; kept out of `bytes`.
  bool macro = false;
  int segment = -1;
  std::string file_id;
  bool last_segment = false;
  int segment_count = 0;  // from optional field 1; 0 when not given
  std::vector<Pdf417MacroField> macro_fields;
};

// False when the codewords break the compaction rules (a reserved
// codeword, a byte over 255, a numeric group without its leading 1, a shift
// or ECI cut off by the end); *out is then incomplete. A malformed macro
// block ends the macro's fields but never fails the symbol.
bool DecodePdf417(const std::vector<int>& data, Pdf417Content* out);

}  // namespace reader
}  // namespace TavoCamImgSDK
