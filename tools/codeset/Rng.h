// A small seeded generator (splitmix64) with its own uniform and normal
// draws: the standard library's distributions differ between libraries, and
// the set must come out the same wherever it is built.
#pragma once

#include <cmath>
#include <cstdint>

namespace codeset {

class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // [0, 1)
  double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  // [0, n)
  int Int(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  bool Chance(double p) { return Uniform() < p; }
  double Sign() { return Chance(0.5) ? -1.0 : 1.0; }

 private:
  uint64_t s_;
};

// Mixes a set's seed with a picture's index into the picture's own seed.
inline uint64_t MixSeed(uint64_t a, uint64_t b) {
  Rng r(a * 0x2545F4914F6CDD1Dull + b);
  r.Next();
  return r.Next();
}

}  // namespace codeset
