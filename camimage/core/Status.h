// Names for the status numbers that the library's calls return. The numbers
// are what callers see (each public header lists those of its calls); these
// names are only for our own sources, so that a bare 1 never has to be read
// against the function it sits in.
#pragma once

namespace TavoCamImgSDK {

enum Status : int {
  kOk = 0,
  kBadArgument = 1,  // null or out-of-range argument, or unreadable input
  kNoStorage = 2,  // no pixel storage, or no TurboJPEG handle
  kCannotOpen = 3,  // the file cannot be opened or read
  kHeaderRejected = 4,  // TurboJPEG refused the JPEG header
  kDecompressFailed = 5,  // TurboJPEG could not decompress
  kCompressFailed = 6,  // TurboJPEG could not compress
  kRejectedInput = 7,  // a codec entry's or the tuner's input is unusable
  kCannotWrite = 8,  // the file cannot be created or written
};

// The burst and motion collectors' one failure: fewer than two pictures.
constexpr int kTooFewPictures = 1;

}  // namespace TavoCamImgSDK
