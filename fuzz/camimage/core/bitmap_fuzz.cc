// Drives Bitmap construction, Scale, ScaleToNoMoreThan, Clip and Clone with
// sizes and rectangles taken from the input. Dimensions stay below 512 so that
// allocations stay small; rectangles may reach well outside the bitmap.
#include <fuzz_input.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Bitmap.h"

using TavoCamImgSDK::Bitmap;
using TavoCamImgSDK::TavoCamImgRect;
using tavofuzz::FuzzInput;

namespace {

// Sizes up to 511 and coordinates -32..991: inside, on the edges and outside
// of any bitmap here.
int Dim(FuzzInput& in) { return in.U16() % 512; }
int Coord(FuzzInput& in) { return in.U16() % 1024 - 32; }

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

eTavoCamImgClrFmt Format(uint8_t b) {
  switch (b % 4) {
    case 0: return ClrFmt_RGBA;
    case 1: return ClrFmt_Gray;
    case 2: return static_cast<eTavoCamImgClrFmt>(0);
    default: return static_cast<eTavoCamImgClrFmt>(7);
  }
}

// Reads every pixel byte (so ASan sees an over-short buffer) and checks the
// size against the fields.
void Touch(const Bitmap& b) {
  Check(b.GetSize() == b.GetWidth() * b.GetHeight() * b.GetBytesPerPixel());
  const uint8_t* p = b.GetDataAddrReadOnly();
  if (p == nullptr) return;
  // memchr reads every byte under the sanitizers' range check, without a
  // traced compare per byte.
  volatile const void* keep = std::memchr(p, 0xA5, static_cast<size_t>(b.GetSize()));
  (void)keep;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const eTavoCamImgClrFmt fmt = Format(in.U8());
  const bool wrap = in.U8() & 1;
  const int w = Dim(in);
  const int h = Dim(in);
  const int bpp = fmt == ClrFmt_RGBA ? 4 : fmt == ClrFmt_Gray ? 1 : 0;
  std::vector<uint8_t> memory(static_cast<size_t>(w) * h * bpp);
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 31 + (size & 0xFF));

  std::unique_ptr<Bitmap> b;
  if (wrap) {
    b = std::make_unique<Bitmap>(w, h, fmt, memory.data());
  } else {
    b = std::make_unique<Bitmap>(w, h, fmt);
    if (b->GetDataAddr()) std::memcpy(b->GetDataAddr(), memory.data(), memory.size());
  }
  Check(b->GetBytesPerPixel() == bpp);
  Touch(*b);

  for (int step = 0; step < 8 && !in.Empty(); ++step) {
    switch (in.U8() % 4) {
      case 0: {
        const int nw = Dim(in), nh = Dim(in);
        const bool had = b->GetDataAddr() != nullptr && b->GetSize() > 0;
        const int status = b->Scale(nw, nh);
        Check(status == 0 || status == 2);
        if (status == 0) {
          Check(had && b->GetWidth() == nw && b->GetHeight() == nh);
        } else {
          Check(b->GetDataAddr() == nullptr);
        }
        break;
      }
      case 1: {
        const int n = Dim(in);
        const int status = b->ScaleToNoMoreThan(n);
        Check(status == 0 || status == 2);
        if (status == 0) Check(b->GetWidth() == n || b->GetHeight() == n);
        break;
      }
      case 2: {
        TavoCamImgRect r{Coord(in), Coord(in), Coord(in), Coord(in)};
        Bitmap* out = nullptr;
        const int status = b->Clip(r, &out);
        std::unique_ptr<Bitmap> clip(out);
        Check((status == 0) == (out != nullptr));
        if (status == 0) {
          Check(clip->GetWidth() == r.right - r.left && clip->GetHeight() == r.bottom - r.top);
          Touch(*clip);
          const int rb = clip->GetWidth() * bpp;
          for (int y = 0; rb > 0 && y < clip->GetHeight(); ++y) {
            const uint8_t* s = b->GetDataAddrReadOnly() + ((r.top + y) * b->GetWidth() + r.left) * bpp;
            Check(std::memcmp(clip->GetDataAddrReadOnly() + y * rb, s, rb) == 0);
          }
        }
        break;
      }
      default: {
        std::unique_ptr<Bitmap> copy(b->Clone());
        if (copy) {
          Touch(*copy);
          Check(copy->GetSize() == b->GetSize());
          if (copy->GetSize() > 0) {
            Check(std::memcmp(copy->GetDataAddrReadOnly(), b->GetDataAddrReadOnly(), copy->GetSize()) == 0);
          }
        } else {
          Check(b->GetDataAddr() == nullptr);
        }
        break;
      }
    }
    Touch(*b);
  }
  return 0;
}
