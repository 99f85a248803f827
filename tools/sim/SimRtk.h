// The simulated receiver's RTK engine. RTCM 3 corrections on its input
// (whole frames with an intact CRC-24Q, framed as Fixora frames them) move
// a fix to RTK float and then to RTK fixed after delays drawn from the
// seed, as long as they keep coming. When they stop, fixed falls back to
// float and then to a single fix, and the next corrections start over.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frame/Framer.h"
#include "sim/SimScenario.h"

namespace sim {

enum class RtkMode : uint8_t { Single, Float, Fixed };

// GGA's quality for a fix in that mode: 1, 5 (float) or 4 (fixed).
int GgaQuality(RtkMode mode);

class Rtk : private frame::FrameSink {
 public:
  // Without corrections for this long, fixed falls back to float; for the
  // second, float to a single fix (seconds).
  static constexpr double kFixedHold = 3.0;
  static constexpr double kFloatHold = 10.0;

  // factor scales the drawn delays: float 1-3 s, fixed 3-8 s after it.
  Rtk(uint64_t seed, double factor);

  // Bytes from the receiver's input at time now.
  void Receive(const uint8_t* bytes, std::size_t n, double now);
  RtkMode ModeAt(double now) const;
  // Valid RTCM 3 frames received.
  uint64_t Frames() const { return frames_; }
  // When the current run of corrections began; -1 none.
  double StartedAt() const { return start_; }

 private:
  void Line(const char*, std::size_t) override {}
  void Binary(const frame::BinaryFrame& frame) override;

  uint8_t lineActive_ = 0;
  uint16_t lineLength_ = 0;
  char lineBuf_[128] = {};
  frame::Framer framer_{{lineActive_, lineLength_, lineBuf_, sizeof lineBuf_ - 1}};
  Random rng_;
  double factor_;
  double now_ = 0;
  double start_ = -1, last_ = -1;
  double floatAfter_ = 0, fixedAfter_ = 0;
  uint64_t frames_ = 0;
};

}  // namespace sim
