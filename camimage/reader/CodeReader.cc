// The public reader: argument checks, the grey plane zbar needs (the caller's
// own pixels when their rows follow each other with no gap, otherwise a
// copy), and the results kept for the accessors. The passes are in
// ReaderEngine.cc.
//
// Setting TAVO_CODEREADER_TRACE in the environment logs, after each read, the
// pass that found each code (a developer's aid; nothing else reads it).
#include "CodeReader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Bitmap.h"
#include "Log.h"
#include "core/BitmapChecks.h"
#include "kernels/ReaderRows.h"
#include "reader/Census.h"
#include "reader/ReaderEngine.h"

namespace TavoCamImgSDK {

namespace {

struct Result {
  const char* symbology = "";
  std::vector<uint8_t> bytes;  // the payload, then a NUL for GetText
  bool text = false;
  CodePoint corners[4] = {};
  int pass = 0;
  bool gs1 = false;
};

// Well-formed UTF-8 without NUL: no overlong forms, no surrogates, nothing
// past U+10FFFF.
bool IsUtf8(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    const uint8_t c = p[i];
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      // A stray continuation byte (80 to BF) or a lead byte from F8 up cannot start a sequence.
      return false;
    }
    // A sequence cut off by the end of the payload is refused here, before the loop below could
    // read past it.
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Smallest code point allowed for each length, indexed by len. C0 AF decodes to 0x2F, below
    // the 0x80 a two-byte form needs, so it is refused as overlong.
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// A corner measured a pixel or two past the picture's edge (bars running
// off it, a QR code touching it) is reported on the edge pixel.
int32_t Clamp(double v, int32_t size) {
  // Limiting before rounding keeps the result within 0 and size - 1: with size 640, 641.3 gives
  // 639 and -1.5 gives 0. fmax also turns a NaN into 0, so lround gets a finite number.
  const double c = std::fmin(std::fmax(v, 0.0), static_cast<double>(size - 1));
  return static_cast<int32_t>(std::lround(c));
}

}  // namespace

struct CodeReaderImpl {
  eCodeReaderEffort effort = CodeReader_Fast;
  reader::Engine* engine = nullptr;
  std::vector<Result> results;
  std::vector<uint8_t> copy;  // the plane, when the caller's cannot be read in place
  std::vector<reader::Found> found;

  ~CodeReaderImpl() { delete engine; }

  int32_t Run(const reader::Plane& plane) {
    if (engine == nullptr) engine = new reader::Engine();
    if (!engine->Ready()) {
      delete engine;
      engine = nullptr;
      return CodeReader_NoMemory;
    }
    reader::Options options;
    options.thorough = effort == CodeReader_Thorough;
    if (effort == CodeReader_Preview) {
      engine->ReadPreview(plane, &found);
    } else {
      engine->Read(plane, options, &found);
    }
    results.reserve(found.size());
    for (const reader::Found& f : found) {
      Result r;
      r.symbology = reader::SymbologyName(f.type);
      r.gs1 = f.gs1;
      r.bytes.assign(f.bytes.begin(), f.bytes.end());
      r.text = IsUtf8(r.bytes.data(), r.bytes.size());
      r.bytes.push_back(0);
      for (int i = 0; i < 4; ++i) r.corners[i] = {Clamp(f.quad[i].x, plane.width), Clamp(f.quad[i].y, plane.height)};
      r.pass = f.pass;
      results.push_back(std::move(r));
    }
    if (std::getenv("TAVO_CODEREADER_TRACE") != nullptr) {
      if (effort == CodeReader_Preview) {
        for (const reader::Candidate& c : engine->Candidates())
          Log::i("CodeReader", "census region %d %d %d %d", c.x0, c.y0, c.x1, c.y1);
      }
      for (const Result& r : results) {
        Log::i("CodeReader", "found %s (%d bytes) in pass %s", r.symbology, static_cast<int>(r.bytes.size() - 1),
               reader::PassName(r.pass));
      }
    }
    return CodeReader_Ok;
  }

  // The sign is tested before the cast, as a negative index would become a huge size_t.
  const Result* At(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < results.size() ? &results[static_cast<size_t>(index)] : nullptr;
  }
};

// A failed allocation leaves pImpl null instead of throwing, which is why the methods test it
// first.
CodeReader::CodeReader() : pImpl(new (std::nothrow) CodeReaderImpl) {}

CodeReader::~CodeReader() { delete pImpl; }

void CodeReader::SetEffort(eCodeReaderEffort effort) {
  // An unknown value is ignored and the previous effort stays.
  if (pImpl != nullptr &&
      (effort == CodeReader_Fast || effort == CodeReader_Thorough || effort == CodeReader_Preview)) {
    pImpl->effort = effort;
    if (pImpl->engine != nullptr) pImpl->engine->Forget();
  }
}

eCodeReaderEffort CodeReader::GetEffort() const { return pImpl != nullptr ? pImpl->effort : CodeReader_Fast; }

int32_t CodeReader::Read(const Bitmap* picture) {
  if (pImpl == nullptr) return CodeReader_NoMemory;
  // Cleared before the arguments are checked, so a refused read leaves no codes from the picture
  // before it.
  pImpl->results.clear();
  if (!HasPixels(picture)) return CodeReader_BadArgument;
  const int32_t w = picture->GetWidth(), h = picture->GetHeight();
  if (picture->GetFormat() == ClrFmt_Gray) {
    // Grey rows have no gap, so the stride is the width; ReadLuma applies the side limit and
    // checks the size.
    return ReadLuma(picture->GetDataAddrReadOnly(), w, h, w, static_cast<size_t>(picture->GetSize()));
  }
  if (picture->GetFormat() != ClrFmt_RGBA) return CodeReader_BadArgument;
  if (w > CodeReader_MaxSide || h > CodeReader_MaxSide) return CodeReader_TooLarge;
  try {
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    pImpl->copy.resize(n);
    const uint8_t* rgba = picture->GetDataAddrReadOnly();
    for (int32_t y = 0; y < h; ++y) {
      kernels::RgbaToGreyRow(rgba + static_cast<size_t>(y) * w * 4, pImpl->copy.data() + static_cast<size_t>(y) * w,
                             static_cast<size_t>(w));
    }
    const int32_t status = pImpl->Run({pImpl->copy.data(), w, h});
    // Assigning an empty vector gives the memory back; clear() would keep the capacity of a whole
    // picture.
    pImpl->copy = std::vector<uint8_t>();
    return status;
  } catch (const std::bad_alloc&) {
    // Run may have stored some codes before memory ran out; a failed read reports none.
    pImpl->results.clear();
    pImpl->copy = std::vector<uint8_t>();
    return CodeReader_NoMemory;
  }
}

int32_t CodeReader::ReadLuma(const uint8_t* plane, int32_t width, int32_t height, int32_t stride, size_t bytes) {
  if (pImpl == nullptr) return CodeReader_NoMemory;
  pImpl->results.clear();
  if (plane == nullptr || width <= 0 || height <= 0) return CodeReader_BadArgument;
  if (width > CodeReader_MaxSide || height > CodeReader_MaxSide) return CodeReader_TooLarge;
  // This also refuses a negative stride, which the unsigned sum below could not represent.
  if (stride < width) return CodeReader_StrideTooSmall;
  // The last row needs only its width; the sum is exact in 64 bits.
  const uint64_t need =
      static_cast<uint64_t>(height - 1) * static_cast<uint64_t>(stride) + static_cast<uint64_t>(width);
  // For width 100, height 3 and stride 128, need is 2 * 128 + 100 = 356 bytes, not 384.
  if (need > static_cast<uint64_t>(bytes)) return CodeReader_BadArgument;
  try {
    int32_t status;
    if (stride == width) {
      status = pImpl->Run({plane, width, height});
    } else {
      // zbar takes no stride: the rows are copied together.
      pImpl->copy.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
      for (int32_t y = 0; y < height; ++y) {
        std::memcpy(pImpl->copy.data() + static_cast<size_t>(y) * width, plane + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(width));
      }
      status = pImpl->Run({pImpl->copy.data(), width, height});
      pImpl->copy = std::vector<uint8_t>();
    }
    return status;
  } catch (const std::bad_alloc&) {
    pImpl->results.clear();
    pImpl->copy = std::vector<uint8_t>();
    return CodeReader_NoMemory;
  }
}

int32_t CodeReader::GetCount() const { return pImpl != nullptr ? static_cast<int32_t>(pImpl->results.size()) : 0; }

const char* CodeReader::GetSymbology(int32_t index) const {
  const Result* r = pImpl != nullptr ? pImpl->At(index) : nullptr;
  return r != nullptr ? r->symbology : nullptr;
}

// For a valid index this is non-null even when the payload is empty, since the closing NUL is
// stored; GetDataLength leaves that NUL out.
const uint8_t* CodeReader::GetData(int32_t index) const {
  const Result* r = pImpl != nullptr ? pImpl->At(index) : nullptr;
  return r != nullptr ? r->bytes.data() : nullptr;
}

int32_t CodeReader::GetDataLength(int32_t index) const {
  const Result* r = pImpl != nullptr ? pImpl->At(index) : nullptr;
  return r != nullptr ? static_cast<int32_t>(r->bytes.size() - 1) : 0;
}

// Null means either a bad index or a payload that is not text; GetData still returns the bytes in
// the second case.
const char* CodeReader::GetText(int32_t index) const {
  const Result* r = pImpl != nullptr ? pImpl->At(index) : nullptr;
  return r != nullptr && r->text ? reinterpret_cast<const char*>(r->bytes.data()) : nullptr;
}

bool CodeReader::IsGs1(int32_t index) const {
  const Result* r = pImpl != nullptr ? pImpl->At(index) : nullptr;
  return r != nullptr && r->gs1;
}

bool CodeReader::GetCorners(int32_t index, CodePoint corners[4]) const {
  const Result* r = pImpl != nullptr ? pImpl->At(index) : nullptr;
  // On failure the caller's array is left untouched.
  if (r == nullptr || corners == nullptr) return false;
  for (int i = 0; i < 4; ++i) corners[i] = r->corners[i];
  return true;
}

}  // namespace TavoCamImgSDK
