// 1D boxes: where a code's bars lie, measured on the plane from zbar's
// scan-line points, and the evidence a short code needs. Internal.
#pragma once

#include "reader/ReaderEngine.h"

namespace TavoCamImgSDK {
namespace reader {

// The modules across a 1D code's bars for its payload: exact for EAN, the
// most its length allows for the others.
double ModulesAcross(const Found& f);
// A Code 128, 39 or 93 below four characters.
bool IsShort(const Found& f);
// Whether the plane is light for `reach` pixels beyond both ends of the bars'
// box `q`.
bool QuietEnds(const Plane& p, const Point q[4], double reach);

}  // namespace reader
}  // namespace TavoCamImgSDK
