// The simulated receiver's world: 8 to 12 GPS satellites (20 to 35 of GPS,
// GLONASS, Galileo and BeiDou for a multi-constellation receiver, 60 for a
// full one) drifting
// slowly across the sky, a vehicle driving a steady course at about 40 km/h
// (or an antenna standing still), and the acquisition of the satellites after
// each start.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/SimSentences.h"

namespace sim {

// Deterministic pseudo-random numbers (splitmix64), so that a seed always
// gives the same sky and route.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  double Uniform(double lo, double hi);  // [lo, hi)
  double Gaussian();                     // mean 0, sigma 1

 private:
  uint64_t state_;
};

enum class StartKind { Hot, Warm, Cold };
const char* StartName(StartKind kind);

// Seconds from a start to the fix, before scaling: the time is drawn
// uniformly from this range at each start.
struct AcquireRange {
  double lo, hi;
};
AcquireRange AcquireRangeOf(StartKind kind);

struct Motion {
  // Where an antenna standing still is (degrees, degrees, metres); unset: the
  // vehicle drives.
  struct Point {
    double latDeg, lonDeg, altM;
  };
  std::optional<Point> still;
  double noiseM = 0;  // sigma of the position error along each axis
};

class Scenario {
 public:
  // origin: Unix time at which the vehicle is at its start point and the
  // receiver powers on (a cold start). acquireFactor scales every drawn
  // acquisition time; 0 fixes at once. The GPS satellites of a seed are the
  // same whatever gnss says.
  Scenario(uint64_t seed, double acquireFactor, double origin, Gnss gnss = Gnss::Gps,
           const Motion& motion = {});

  // Restarts the receiver at time now: it tracks nothing until the
  // satellites are acquired over a time drawn for the start's kind.
  void Restart(double now, StartKind kind);

  // The receiver's state at an epoch (Unix seconds and milliseconds).
  EpochState At(int64_t utcSeconds, int millis = 0) const;

  // Seconds after which every satellite is tracked and the fix is 3D.
  double FixAfter() const { return startedAt_ + acquireSpan_; }
  double StartedAt() const { return startedAt_; }
  StartKind LastStart() const { return lastStart_; }
  std::size_t SatelliteCount() const { return tracks_.size(); }

 private:
  struct Track {
    System system;
    int prn;  // as the system's talker numbers it
    bool secondSignal;
    double elevCentre, elevAmp, elevPhase, elevRate;  // degrees, rad/s
    double azStart, azRate;                           // degrees, degrees/s
    double snrPhase;
    double acquireFraction;  // of the acquisition span, 0.25 to 1
  };

  void AddTracks(Random& rng, System system, const std::vector<int>& numbers, std::size_t count);
  void Place(EpochState& e, double t) const;

  double acquireFactor_;
  double origin_;
  double startedAt_;
  double acquireSpan_ = 0;
  StartKind lastStart_ = StartKind::Cold;
  Motion motion_;
  uint64_t noiseSeed_;
  double lat0_, lon0_, courseDeg_;
  std::vector<Track> tracks_;
  Random starts_;
};

}  // namespace sim
