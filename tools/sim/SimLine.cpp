#include "sim/SimLine.h"

#include <algorithm>

namespace sim {

std::size_t Pacer::Allowance(double now, int baud) {
  credit_ = std::min(credit_ + (now - last_) * baud / 10.0, kMaxBurst);
  last_ = now;
  return credit_ >= 1.0 ? static_cast<std::size_t>(credit_) : 0;
}

void ToNoise(uint8_t* bytes, std::size_t count, Random& rng) {
  for (std::size_t i = 0; i < count; ++i) {
    uint8_t b;
    do b = static_cast<uint8_t>(rng.Next());
    while (b == '$' || b == '\n');
    bytes[i] = b;
  }
}

}  // namespace sim
