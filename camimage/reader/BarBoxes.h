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
// The rules a symbology's payload keeps beyond zbar's own: Interleaved 2 of
// 5 of 6 digits or more (an even count; ITF-14's check digit at 14),
// Codabar of 6 characters or more with its start and stop characters.
bool Plausible(const Found& f);
// Short codes, Interleaved 2 of 5 and Codabar: read out of texture and text
// unless paper lies past both ends of the bars (QuietEnds).
bool NeedsQuietEnds(const Found& f);
// Whether the plane is light for `reach` pixels beyond both ends of the bars'
// box `q`.
bool QuietEnds(const Plane& p, const Point q[4], double reach);

}  // namespace reader
}  // namespace TavoCamImgSDK
