/*
 * Defines the encoder interface's destructor out of line, in this one source.
 */
#include "IImageEncoder.h"

namespace TavoCamImgSDK {

IImageEncoder::~IImageEncoder() = default;

}  // namespace TavoCamImgSDK
