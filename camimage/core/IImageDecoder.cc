/*
 * Defines the decoder interface's destructor out of line, in this one source.
 */
#include "IImageDecoder.h"

namespace TavoCamImgSDK {

IImageDecoder::~IImageDecoder() = default;

}  // namespace TavoCamImgSDK
