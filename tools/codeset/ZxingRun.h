// ZXing-C++ as a scored method: the codeset-zxing helper run per picture in a
// child process, killed past a time limit, so that an abort or a hang in the
// library costs one picture and not the score.
#pragma once

#include <string>
#include <vector>

#include "Score.h"

namespace codeset {

enum class ZxingOutcome { Read, Aborted, TimedOut, Failed };

// Whether this build made the helper (libzxing-dev was there) and it is in place.
bool HaveZxing();

// Reads the JPEG at `path` with the helper, waiting at most `limit_s`
// seconds. `cpu_ms` gets the child's CPU time. Read: `out` holds its codes;
// Aborted: it died of a signal (an assertion); TimedOut: it was killed;
// Failed: it could not be started or refused the picture.
ZxingOutcome ZxingRead(const std::string& path, double limit_s, std::vector<Read>& out, double& cpu_ms);

}  // namespace codeset
