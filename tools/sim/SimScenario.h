// The simulated receiver's world: 8 to 12 GPS satellites (20 to 35 of GPS,
// GLONASS, Galileo and BeiDou for a multi-constellation receiver) drifting
// slowly across the sky, a vehicle driving a steady course at about 40 km/h,
// and the acquisition of the satellites after each start.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/SimSentences.h"

namespace sim {

enum class StartKind { Hot, Warm, Cold };

class Random;

class Scenario {
 public:
  // origin: Unix time at which the vehicle is at its start point.
  // The GPS satellites of a seed are the same whatever gnss says.
  Scenario(uint64_t seed, double acquireSeconds, double origin, Gnss gnss = Gnss::Gps);

  // Restarts the receiver at time now: a cold start tracks nothing until
  // the satellites are re-acquired over the acquisition time, a warm start
  // over half of it, a hot start within a second.
  void Restart(double now, StartKind kind);

  // The receiver's state at a whole UTC second.
  EpochState At(int64_t utcSeconds) const;

  // Seconds after which every satellite is tracked and the fix is 3D.
  double FixAfter() const { return startedAt_ + acquireSpan_; }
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

  double acquireSeconds_;
  double origin_;
  double startedAt_;
  double acquireSpan_;
  double lat0_, lon0_, courseDeg_;
  void AddTracks(Random& rng, System system, const std::vector<int>& numbers, std::size_t count);

  std::vector<Track> tracks_;
};

// Deterministic pseudo-random numbers (splitmix64), so that a seed always
// gives the same sky and route.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  double Uniform(double lo, double hi);  // [lo, hi)

 private:
  uint64_t state_;
};

}  // namespace sim
