// Reads every barcode and QR code in a still picture: a gallery photo, a
// full-resolution capture, or a camera frame's luma plane.
//
// Use: one reader per thread (a reader serves one thread at a time; readers on
// different threads run side by side). Read() or ReadLuma(), then GetCount()
// results through the accessors, which stay valid until the next read or the
// reader's destruction. Nothing throws out of the reader, std::bad_alloc
// included: a refused allocation gives CodeReader_NoMemory and no results.
//
// "No code" is success (CodeReader_Ok) with GetCount() == 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

class Bitmap;
struct CodeReaderImpl;

// Statuses of CodeReader::Read and CodeReader::ReadLuma.
enum eCodeReaderStatus : int32_t {
  CodeReader_Ok = 0,  // read; zero or more results
  CodeReader_BadArgument = 1,  // null, empty, unsupported format, or too few bytes
  CodeReader_StrideTooSmall = 2,  // row stride below the width
  CodeReader_TooLarge = 3,  // width or height past CodeReader_MaxSide
  CodeReader_NoMemory = 4,  // an allocation was refused
};

// How hard a read tries.
enum eCodeReaderEffort : int32_t {
  CodeReader_Fast = 0,  // stops after the first pass that finds something
  CodeReader_Thorough = 1,  // runs every pass and reports every code
};

// The largest width or height a reader takes, in pixels.
constexpr int32_t CodeReader_MaxSide = 32768;

// A point in the input's pixel coordinates (x right, y down).
struct CodePoint {
  int32_t x;  // column, 0 at the left
  int32_t y;  // row, 0 at the top
};

class TAVO_API CodeReader {
 public:
  CodeReader();
  ~CodeReader();
  CodeReader(const CodeReader&) = delete;
  CodeReader& operator=(const CodeReader&) = delete;

  // Effort of the following reads; a new reader is CodeReader_Fast.
  void SetEffort(eCodeReaderEffort effort);
  eCodeReaderEffort GetEffort() const;

  // Reads a grey or RGBA bitmap with pixels.
  int32_t Read(const Bitmap* picture);
  // Reads a luma plane: `height` rows of `width` bytes, each `stride` bytes
  // after the previous one, within `bytes` bytes from `plane`. The last row
  // may be short: it needs only `width` bytes.
  int32_t ReadLuma(const uint8_t* plane, int32_t width, int32_t height, int32_t stride, size_t bytes);

  // Results of the last read; out-of-range indexes give null, 0 or false.
  int32_t GetCount() const;
  // The symbology as zbar names it ("QR-Code", "EAN-13", "CODE-128", ...).
  const char* GetSymbology(int32_t index) const;
  // The payload's own bytes (NULs kept) and their count.
  const uint8_t* GetData(int32_t index) const;
  int32_t GetDataLength(int32_t index) const;
  // The payload as a NUL-terminated string when its bytes are UTF-8 without
  // NUL; null otherwise.
  const char* GetText(int32_t index) const;
  // The code's quad in the input's pixel coordinates (see the .cc for the
  // order and what it covers for each kind of code).
  bool GetCorners(int32_t index, CodePoint corners[4]) const;

 private:
  CodeReaderImpl* pImpl;
};

}  // namespace TavoCamImgSDK
