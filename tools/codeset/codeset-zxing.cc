// ZXing-C++ over one picture, for `codeset score --methods zxing`, which runs
// it in a child process (the library can abort on some pictures).
//   codeset-zxing PICTURE.jpg
// Prints one line per code read, tab-separated: the symbology as zbar names
// it, the payload as hex, and the code's 4 corners (x0 y0 ... x3 y3). Exit
// status 0 when the picture was read (codes or none), 1 when it cannot be.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CodeSet.h"
#include "Image.h"

namespace {

// zbar's names, and zbar's conventions where they differ from ZXing's.
std::string Name(ZXing::BarcodeFormat f) {
  using F = ZXing::BarcodeFormat;
  switch (f) {
    case F::Aztec: return "Aztec";
    case F::Codabar: return "Codabar";
    case F::Code39: return "CODE-39";
    case F::Code93: return "CODE-93";
    case F::Code128: return "CODE-128";
    case F::DataBar: return "DataBar";
    case F::DataBarExpanded: return "DataBar-Exp";
    case F::DataMatrix: return "DataMatrix";
    case F::EAN8: return "EAN-8";
    case F::EAN13: return "EAN-13";
    case F::ITF: return "I2/5";
    case F::MaxiCode: return "MaxiCode";
    case F::PDF417: return "PDF417";
    case F::QRCode: return "QR-Code";
    case F::UPCA: return "EAN-13";  // zbar reports UPC-A as EAN-13, a 0 first
    case F::UPCE: return "UPC-E";
    case F::MicroQRCode: return "MicroQR";
    default: return "?";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: codeset-zxing PICTURE.jpg\n");
    return 2;
  }
  std::vector<uint8_t> jpeg, grey;
  int w = 0, h = 0;
  if (!codeset::ReadFile(argv[1], jpeg) || !codeset::DecodeJpegGrey(jpeg, grey, w, h)) {
    std::fprintf(stderr, "codeset-zxing: %s: cannot read it\n", argv[1]);
    return 1;
  }
  ZXing::DecodeHints hints;
  hints.setTryHarder(true).setTryRotate(true).setTryDownscale(true).setReturnCodabarStartEnd(true);
  const ZXing::Results results =
      ZXing::ReadBarcodes(ZXing::ImageView(grey.data(), w, h, ZXing::ImageFormat::Lum), hints);
  for (const ZXing::Result& r : results) {
    if (!r.isValid()) continue;
    std::string payload(r.bytes().begin(), r.bytes().end());
    if (r.format() == ZXing::BarcodeFormat::UPCA) payload = "0" + payload;
    std::printf("%s\t%s", Name(r.format()).c_str(), codeset::Hex(payload).c_str());
    for (int i = 0; i < 4; ++i) std::printf("\t%d\t%d", r.position()[i].x, r.position()[i].y);
    std::printf("\n");
  }
  return 0;
}
