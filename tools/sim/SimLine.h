// The serial line between the simulated receiver and Fixora: output paced
// at the line's byte rate, and what a UART at another rate makes of it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sim/SimScenario.h"

namespace sim {

// 8N1: ten bit times per byte, so baud / 10 bytes per second.
class Pacer {
 public:
  explicit Pacer(double now) : last_(now) {}
  // Bytes that may go out now; credit does not pile up while the line is
  // idle beyond a short burst.
  std::size_t Allowance(double now, int baud);
  void Sent(std::size_t count) { credit_ -= static_cast<double>(count); }

 private:
  double last_;
  double credit_ = 0;
};

// Bytes sent at one rate and received at another arrive as garbage; this
// garbage never holds '$' or LF, so no sentence can be framed out of it.
void ToNoise(uint8_t* bytes, std::size_t count, Random& rng);

}  // namespace sim
