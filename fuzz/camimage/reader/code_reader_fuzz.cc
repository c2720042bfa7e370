// Small pictures through the code reader, both efforts: grey and RGBA
// bitmaps, and luma planes with a stride and a short last row.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Bitmap.h"
#include "CodeReader.h"

using TavoCamImgSDK::CodePoint;
using TavoCamImgSDK::CodeReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Header: width and height (0..63 each: zbar spends some microseconds on
  // each pixel of noise), stride padding (0..15) and how
  // (bits 4-5: luma plane, grey bitmap, RGBA bitmap; bit 6: thorough; bit 7:
  // one byte less than needed).
  const int w = data[0] & 63;
  const int h = data[1] & 63;
  const int pad = data[2] & 15;
  const int how = data[3];
  data += 4;
  size -= 4;
  const int form = (how >> 4) & 3;
  const int bpp = form == 2 ? 4 : 1;
  const int stride = form == 0 ? w + pad : w * bpp;
  size_t bytes = h > 0 ? static_cast<size_t>(h - 1) * stride + static_cast<size_t>(w) * bpp : 0;
  // Pixels repeat the remaining input (or stay 255 without any).
  std::vector<uint8_t> px(bytes + 1, 255);
  for (size_t i = 0; i < bytes && size; ++i) px[i] = data[i % size];

  CodeReader reader;
  reader.SetEffort((how & 64) ? TavoCamImgSDK::CodeReader_Thorough : TavoCamImgSDK::CodeReader_Fast);
  int32_t status;
  if (form == 0) {
    if ((how & 128) && bytes > 0) --bytes;
    status = reader.ReadLuma(px.data(), w, h, stride, bytes);
  } else {
    TavoCamImgSDK::Bitmap b(w, h, form == 2 ? ClrFmt_RGBA : ClrFmt_Gray, px.data());
    status = reader.Read(&b);
  }
  // Every result's accessors, to their last byte.
  unsigned sum = static_cast<unsigned>(status);
  for (int32_t i = 0; i < reader.GetCount(); ++i) {
    const uint8_t* d = reader.GetData(i);
    for (int32_t k = 0; k < reader.GetDataLength(i); ++k) sum += d[k];
    if (const char* t = reader.GetText(i)) sum += static_cast<unsigned>(std::strlen(t));
    sum += static_cast<unsigned>(std::strlen(reader.GetSymbology(i)));
    CodePoint c[4];
    if (reader.GetCorners(i, c)) sum += static_cast<unsigned>(c[3].x + c[3].y);
  }
  volatile unsigned sink = sum;
  (void)sink;
  return 0;
}
