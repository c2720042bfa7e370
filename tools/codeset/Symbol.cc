/*
 * Turns a payload into a grid of dark and light modules, through libqrencode for QR and libzint
 * for the 1D kinds. MakeSymbol resets the output, checks EAN lengths and hands over to one of two
 * helpers, which fill in the modules and the payload to expect from a reader.
 */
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

bool MakeLinear(Kind kind, const std::string& data, Symbol& out) {
  struct Delete {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
  };
  std::unique_ptr<zint_symbol, Delete> s(ZBarcode_Create());
  if (!s) return false;
  s->symbology = (kind == Kind::Code128) ? BARCODE_CODE128 : (kind == Kind::Code39) ? BARCODE_CODE39 : BARCODE_EANX;
  s->show_hrt = 0;
  s->scale = 0.5f;  // one pixel per module
  s->output_options = OUT_BUFFER_INTERMEDIATE;  // '0' / '1' per pixel
  // Codes below ZINT_ERROR are warnings, and encoding goes on with them.
  if (ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) >=
          ZINT_ERROR ||
      ZBarcode_Buffer(s.get(), 0) >= ZINT_ERROR || s->bitmap == nullptr || s->bitmap_width <= 0)
    return false;
  // The top row holds every bar; the quiet zones zint adds for EAN are cut off.
  const unsigned char* row = s->bitmap;
  // The two ends close in on the outermost bars: 0010110 gives first 2 and last 5, so 4 columns
  // holding 1011.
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

}  // namespace

bool MakeSymbol(Kind kind, const std::string& data, int qr_level, Symbol& out) {
  // Starting from a fresh Symbol keeps modules of an earlier call from surviving a failure.
  out = Symbol();
  out.kind = kind;
  out.symbology = SymbologyName(kind);
  out.linear = kind != Kind::Qr;
  // The check digit must not be included: a full 13-digit EAN is refused here.
  if (kind == Kind::Ean13 && data.size() != 12) return false;
  if (kind == Kind::Ean8 && data.size() != 7) return false;
  return out.linear ? MakeLinear(kind, data, out) : MakeQr(data, qr_level, out);
}

}  // namespace codeset
