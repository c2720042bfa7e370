// One code's modules: a QR matrix from libqrencode, or a 1D bar pattern from
// libzint, with the symbology name and payload that zbar reports for it.
#pragma once

#include <string>
#include <vector>

namespace codeset {

enum class Kind { Qr, Ean13, Ean8, Code128, Code39 };

struct Symbol {
  Kind kind = Kind::Qr;
  std::string symbology;  // as zbar names it
  std::string payload;  // the bytes zbar reports
  bool linear = false;
  int cols = 0;  // modules across
  int rows = 0;  // modules down (QR); 1D: 1, the bars being drawn to a height
  std::vector<uint8_t> dark;  // rows x cols, 1 = dark module
  bool Dark(int col, int row) const { return dark[static_cast<size_t>(row) * cols + col] != 0; }
};

const char* SymbologyName(Kind kind);

// Encodes `data` (for EAN: 12 or 7 digits; the check digit is added). False
// when the encoder refuses it.
bool MakeSymbol(Kind kind, const std::string& data, int qr_level, Symbol& out);

}  // namespace codeset
