// Conversions between bitmaps, JPEG files and YUV 4:2:0 semi-planar frames:
// NV12 (chroma pairs U, V) and NV21 (V, U). A W x H frame is W x H luma bytes
// followed by H/2 chroma rows of W bytes, W x H x 3/2 bytes in all. Values are
// full range; arithmetic is 10-bit fixed point.
#pragma once

#include "Bitmap.h"
#include "Buffer.h"
#include "TavoCamImgExport.h"

namespace TavoCamImgSDK {

class TAVO_API YUVutils {
 public:
  // Size from a name "tavo_<W>x<H>_<anything>" (only a backslash separates
  // folders). On success stores W, H, W, W (the fourth gets the width too)
  // through the non-null pointers and returns true; otherwise stores nothing.
  static bool GusseYUV420spSizeByFileName(const char* name, int* width, int* height, int* width2, int* width3);

  // RGBA bitmap to a new NV21 buffer in *out (the caller deletes it). The
  // frame is padded right and bottom to sides of multiples of 4 with black
  // (luma 0, chroma 128); the caller derives the padded size (W + 3) & ~3,
  // (H + 3) & ~3 itself. A null or non-RGBA bitmap, a null out-pointer, or a
  // bitmap without pixels (zero area, lost storage, padded frame beyond a
  // signed 32-bit size) leaves *out unchanged. The bitmap's storage is
  // trusted to hold width x height x 4 bytes.
  static void ConvertBitmap_to_YVU420SP(const Bitmap* bitmap, Buffer** out);

  // NV12 / NV21 frame to a quality-100 JPEG file (4:4:4). The data pointer
  // is trusted to address width x height x 3/2 readable bytes. Width and
  // height must be positive and even (status 7 otherwise, as for null data or
  // a null path); other statuses are those of ImageEncoderJPEG, plus 2 when
  // the picture is too large for a bitmap.
  static int EncodeYUV420spToJpegFile(const unsigned char* data, int width, int height, const char* path);
  static int EncodeYVU420spToJpegFile(const unsigned char* data, int width, int height, const char* path);  // NV21

  // JPEG file to a new NV21 buffer padded as in ConvertBitmap_to_YVU420SP;
  // the padded width and height go through the non-null pointers. A null
  // out-pointer only decodes. Statuses are those of ImageDecoderJPEG::Decode
  // (2 also when the padded frame would exceed a signed 32-bit size); on
  // failure nothing is written.
  static int DecodeJpegFileToYVU420sp(const char* path, Buffer** out, int* width, int* height);
};

}  // namespace TavoCamImgSDK
