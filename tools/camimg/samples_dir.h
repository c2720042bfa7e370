// Where camimg demo looks for the bundled samples by default.
#pragma once

#include <string>

// The samples installed with the program (share/ of its prefix), else those
// of the source tree the program was built from.
std::string DefaultSamplesDir();
