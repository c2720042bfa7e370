// xorshift32: a small seeded generator that gives the same numbers on every
// machine and standard library, for the tools' deterministic pictures.
#pragma once

#include <cstdint>

namespace tavo_tools {

struct Xorshift32 {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // In [lo, hi).
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo)); }
};

}  // namespace tavo_tools
