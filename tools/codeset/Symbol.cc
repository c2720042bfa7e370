#include "Symbol.h"

#include <qrencode.h>
#include <zint.h>

#include <cstring>
#include <memory>

namespace codeset {

const char* SymbologyName(Kind kind) {
  switch (kind) {
    case Kind::Qr: return "QR-Code";
    case Kind::Ean13: return "EAN-13";
    case Kind::Ean8: return "EAN-8";
    case Kind::Code128: return "CODE-128";
    case Kind::Code39: return "CODE-39";
    case Kind::DataMatrix: return "DataMatrix";
    case Kind::Aztec: return "Aztec";
    case Kind::Pdf417: return "PDF417";
    case Kind::Itf: return "I2/5";
    case Kind::Codabar: return "Codabar";
    case Kind::UpcE: return "UPC-E";
  }
  return "";
}

namespace {

bool MakeQr(const std::string& data, int level, Symbol& out) {
  // Masking with 3 keeps the index inside the table, so a level of 5 selects entry 1, M.
  static const QRecLevel kLevels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
  // The explicit length lets the data hold zero bytes, and version 0 lets the library pick the
  // size.
  QRcode* qr = QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 0,
                                 kLevels[level & 3]);
  if (qr == nullptr) return false;
  out.cols = out.rows = qr->width;
  out.dark.resize(static_cast<size_t>(qr->width) * qr->width);
  // The lowest bit of a libqrencode module byte is its colour; the higher bits describe its role
  // and must be dropped.
  for (size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = qr->data[i] & 1;
  QRcode_free(qr);
  out.payload = data;
  return true;
}

struct ZintDelete {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using ZintPtr = std::unique_ptr<zint_symbol, ZintDelete>;

bool MakeLinear(Kind kind, const std::string& data, Symbol& out) {
  ZintPtr s(ZBarcode_Create());
  if (!s) return false;
  s->symbology = (kind == Kind::Code128) ? BARCODE_CODE128 : (kind == Kind::Code39) ? BARCODE_CODE39 : BARCODE_EANX;
  s->show_hrt = 0;
  s->scale = 0.5f;  // one pixel per module
  s->output_options = OUT_BUFFER_INTERMEDIATE;  // '0' / '1' per pixel
  if (ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) >=
          ZINT_ERROR ||
      ZBarcode_Buffer(s.get(), 0) >= ZINT_ERROR || s->bitmap == nullptr || s->bitmap_width <= 0)
    return false;
  // The top row holds every bar; the quiet zones zint adds for EAN are cut off.
  const unsigned char* row = s->bitmap;
  int first = 0, last = s->bitmap_width - 1;
  while (first <= last && row[first] != '1') ++first;
  while (last >= first && row[last] != '1') --last;
  if (first > last) return false;
  out.cols = last - first + 1;
  out.rows = 1;
  out.dark.resize(out.cols);
  for (int i = 0; i < out.cols; ++i) out.dark[i] = row[first + i] == '1';
  // zbar reports EAN with its check digit and Code 39 without its start and stop.
  out.payload =
      (kind == Kind::Ean13 || kind == Kind::Ean8) ? std::string(reinterpret_cast<const char*>(s->text)) : data;
  return true;
}

// The kinds added after the first ones, read from zint's module rows (no
// quiet zones there) rather than from its bitmap.
bool MakeZint(Kind kind, const std::string& data, bool gs1, Symbol& out) {
  ZintPtr s(ZBarcode_Create());
  if (!s) return false;
  const bool itf14 = kind == Kind::Itf && data.size() == 13;
  switch (kind) {
    case Kind::DataMatrix: s->symbology = BARCODE_DATAMATRIX; break;
    case Kind::Aztec: s->symbology = BARCODE_AZTEC; break;
    case Kind::Pdf417: s->symbology = BARCODE_PDF417; break;
    case Kind::Itf: s->symbology = itf14 ? BARCODE_ITF14 : BARCODE_C25INTER; break;
    case Kind::Codabar: s->symbology = BARCODE_CODABAR; break;
    case Kind::UpcE: s->symbology = BARCODE_UPCE; break;
    default: return false;
  }
  s->input_mode = gs1 ? GS1_MODE : DATA_MODE;
  if (ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) >=
      ZINT_ERROR)
    return false;
  if (s->width <= 0 || s->rows <= 0 || s->width > 144 * 8 || s->rows > 200) return false;
  const bool linear = kind == Kind::Itf || kind == Kind::Codabar || kind == Kind::UpcE;
  const int rows = linear ? 1 : s->rows;
  auto bit = [&](int r, int c) { return (s->encoded_data[r][c >> 3] >> (c & 7)) & 1; };
  int first = 0, last = s->width - 1;
  if (linear) {
    while (first <= last && !bit(0, first)) ++first;
    while (last >= first && !bit(0, last)) --last;
    if (first > last) return false;
  }
  out.cols = last - first + 1;
  out.rows = rows;
  out.row_height = kind == Kind::Pdf417 ? 3 : 1;
  out.dark.resize(static_cast<size_t>(out.cols) * rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < out.cols; ++c) out.dark[static_cast<size_t>(r) * out.cols + c] = bit(r, first + c);
  // zint's text holds the added check digits (ITF-14, UPC-E).
  out.payload = (itf14 || kind == Kind::UpcE) ? std::string(reinterpret_cast<const char*>(s->text)) : data;
  return true;
}

// Application identifiers whose data has a fixed length (no GS after them):
// those of the element strings the set makes.
bool FixedLength(const std::string& ai) {
  static const char* const kFixed[] = {"00", "01", "02", "11", "12", "13", "15", "16", "17", "20"};
  for (const char* f : kFixed)
    if (ai == f) return true;
  return ai.size() == 4 && ai[0] == '3' && ai[1] >= '1' && ai[1] <= '6';  // measures, 6 digits
}

}  // namespace

bool MakeGs1DataMatrix(const std::vector<Gs1Element>& elements, Symbol& out) {
  out = Symbol();
  out.kind = Kind::DataMatrix;
  out.symbology = SymbologyName(Kind::DataMatrix);
  std::string input, payload;
  for (size_t i = 0; i < elements.size(); ++i) {
    input += "[" + elements[i].first + "]" + elements[i].second;
    payload += elements[i].first + elements[i].second;
    if (i + 1 < elements.size() && !FixedLength(elements[i].first)) payload += '\x1d';
  }
  if (!MakeZint(Kind::DataMatrix, input, true, out)) return false;
  out.payload = payload;
  return true;
}

bool MakeSymbol(Kind kind, const std::string& data, int qr_level, Symbol& out) {
  out = Symbol();
  out.kind = kind;
  out.symbology = SymbologyName(kind);
  out.linear = kind != Kind::Qr && kind != Kind::DataMatrix && kind != Kind::Aztec && kind != Kind::Pdf417;
  if (kind == Kind::Ean13 && data.size() != 12) return false;
  if (kind == Kind::Ean8 && data.size() != 7) return false;
  if (kind == Kind::UpcE && (data.size() != 7 || data[0] != '0')) return false;
  if (kind == Kind::Itf && data.size() % 2 && data.size() != 13) return false;
  if (kind >= Kind::DataMatrix) return MakeZint(kind, data, false, out);
  return out.linear ? MakeLinear(kind, data, out) : MakeQr(data, qr_level, out);
}

}  // namespace codeset
