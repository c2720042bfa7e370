// Small pictures through the code reader, every effort: grey and RGBA
// bitmaps, and luma planes with a stride and a short last row. Sides up to
// 252 reach the census (64 and more) of the preview and of Fast, which then
// reads crops around its candidates; a preview reads the picture twice, the
// second time with the first read's places remembered.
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
  // each pixel of noise; times 4 for a preview or Fast with bit 1 of how),
  // stride padding (0..15) and how (bit 0: preview; bits 4-5: luma plane,
  // grey bitmap, RGBA bitmap; bit 6: thorough; bit 7: one byte less than
  // needed).
  const int how = data[3];
  // Large sides for the efforts that read crops: Thorough scans every pixel.
  const int scale = (how & 2) && ((how & 1) || !(how & 64)) ? 4 : 1;
  const int w = (data[0] & 63) * scale;
  const int h = (data[1] & 63) * scale;
  const int pad = data[2] & 15;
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
  const bool preview = how & 1;
  reader.SetEffort(preview      ? TavoCamImgSDK::CodeReader_Preview
                   : (how & 64) ? TavoCamImgSDK::CodeReader_Thorough
                                : TavoCamImgSDK::CodeReader_Fast);
  if ((how & 128) && form == 0 && bytes > 0) --bytes;
  int32_t status = 0;
  for (int frame = 0; frame < (preview ? 2 : 1); ++frame) {
    if (form == 0) {
      status = reader.ReadLuma(px.data(), w, h, stride, bytes);
    } else {
      TavoCamImgSDK::Bitmap b(w, h, form == 2 ? ClrFmt_RGBA : ClrFmt_Gray, px.data());
      status = reader.Read(&b);
    }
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
