#include "sim/SimLine.h"

#include <algorithm>

namespace sim {

std::size_t Pacer::Allowance(double now, int baud) {
  // A burst of 50 ms of line time, at least 32 bytes: enough to keep a fast
  // line busy between the loop's turns, too little to matter at 4800 bit/s.
  const double burst = std::max(32.0, baud / 10.0 * 0.05);
  credit_ = std::min(credit_ + (now - last_) * baud / 10.0, burst);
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
