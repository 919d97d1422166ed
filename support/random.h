// Seeded random numbers for the trainers.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "support/canvas.h"

namespace mirel::support {

// The standard distributions differ between C++ libraries; the engine's raw output does not.
class Random {
 public:
  Random(uint32_t seed, uint32_t stream) {
    std::seed_seq sequence = {seed, stream};
    engine_.seed(sequence);
  }

  double Uniform(double from, double to) { return from + (to - from) * engine_() / 0x1p32; }
  double LogUniform(double from, double to) { return from * std::pow(to / from, Uniform(0, 1)); }
  size_t Below(size_t count) { return engine_() % count; }
  bool Chance(double probability) { return Uniform(0, 1) < probability; }

  // Bell-shaped: the sum of four bytes.
  double Noise(double deviation) {
    const uint32_t bits = engine_();
    const int sum = (bits & 255) + (bits >> 8 & 255) + (bits >> 16 & 255) + (bits >> 24);
    return (sum - 510) * deviation / 147.8;
  }
  Vec2 Offset(double deviation) { return {Noise(deviation), Noise(deviation)}; }

 private:
  std::mt19937 engine_;
};

}  // namespace mirel::support
