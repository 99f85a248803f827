#include "sim/SimRtk.h"

namespace sim {

int GgaQuality(RtkMode mode) {
  switch (mode) {
    case RtkMode::Fixed: return 4;
    case RtkMode::Float: return 5;
    case RtkMode::Single: break;
  }
  return 1;
}

Rtk::Rtk(uint64_t seed, double factor) : rng_(seed ^ 0x27C0FFEEull), factor_(factor) {}

void Rtk::Receive(const uint8_t* bytes, std::size_t n, double now) {
  now_ = now;
  framer_.Feed(bytes, n, *this);
}

void Rtk::Binary(const frame::BinaryFrame& frame) {
  if (frame.protocol != frame::Protocol::Rtcm3) return;
  ++frames_;
  if (start_ < 0 || now_ - last_ > kFloatHold) {
    start_ = now_;
    floatAfter_ = rng_.Uniform(1, 3) * factor_;
    fixedAfter_ = floatAfter_ + rng_.Uniform(3, 8) * factor_;
  }
  last_ = now_;
}

RtkMode Rtk::ModeAt(double now) const {
  if (start_ < 0 || now < start_) return RtkMode::Single;
  const double silent = now - last_;
  const double running = now - start_;
  if (silent > kFloatHold) return RtkMode::Single;
  if (running >= fixedAfter_ && silent <= kFixedHold) return RtkMode::Fixed;
  return running >= floatAfter_ ? RtkMode::Float : RtkMode::Single;
}

}  // namespace sim
