// One code's modules: a QR matrix from libqrencode, or a 1D bar pattern or a
// 2D matrix (Data Matrix, Aztec, PDF417) from libzint, with the symbology name
// and payload that zbar (or, for the 2D codes zbar lacks, the reader) reports.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace codeset {

// The first five are the set's first kinds; the others were added after them.
enum class Kind { Qr, Ean13, Ean8, Code128, Code39, DataMatrix, Aztec, Pdf417, Itf, Codabar, UpcE };

struct Symbol {
  Kind kind = Kind::Qr;
  std::string symbology;  // as zbar names it
  std::string payload;  // the bytes zbar reports
  bool linear = false;
  int cols = 0;  // modules across
  int rows = 0;  // rows of modules down (QR, 2D); 1D: 1, the bars being drawn to a height
  int row_height = 1;  // modules per row when drawn (PDF417: 3)
  std::vector<uint8_t> dark;  // rows x cols, 1 = dark module
  bool Dark(int col, int row) const { return dark[static_cast<size_t>(row) * cols + col] != 0; }
};

const char* SymbologyName(Kind kind);

// Encodes `data` (for EAN: 12 or 7 digits, the check digit added; UPC-E: 7
// digits, number system 0 first; ITF: an even count of digits, or 13 for an
// ITF-14 with its check digit added; Codabar: with its start and stop
// letters). False when the encoder refuses it.
bool MakeSymbol(Kind kind, const std::string& data, int qr_level, Symbol& out);

// One GS1 element: its application identifier and its data.
using Gs1Element = std::pair<std::string, std::string>;
// A GS1 Data Matrix of `elements`. Its payload is the element string as a
// reader reports it: no leading FNC1, and a GS (0x1D) after each element of
// variable length but the last.
bool MakeGs1DataMatrix(const std::vector<Gs1Element>& elements, Symbol& out);

}  // namespace codeset
