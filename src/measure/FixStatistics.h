// Fix statistics of a session with a receiver that stands still: fix
// availability (real fixes only: an estimate the receiver calls valid, dead
// reckoning, manual or simulated, counts apart), horizontal CEP50 / CEP95 / 2DRMS and vertical 95 % against
// the mean position or a reference, the mean C/N0 of the four strongest
// satellites per epoch, satellites used, and the per-satellite C/N0 over
// time for the report's plots.
//
// Memory stays bounded however long the session runs:
// - counts, sums (mean position, 2DRMS) and min / max are exact;
// - C/N0 (0.05 dB-Hz bins) and satellites used are kept as histograms, so
//   their medians and percentiles are exact to the bin;
// - positions for CEP and vertical 95 % are a uniform reservoir sample
//   (fixed seed, so a run repeats): exact up to PositionCap fixes, an
//   unbiased sample beyond (100,000 fixes: over a day at 1 Hz);
// - the last RecentCap positions are kept as they came, for a plot;
// - each satellite's C/N0 track keeps at most TrackCap points, halving its
//   resolution (every other point) whenever it fills.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "measure/Statistics.h"

namespace measure {

struct SatelliteSignal {
  char system = 'G';  // G R E C J I S
  uint16_t number = 0;
  float cn0 = 0;      // dB-Hz; 0 no signal
  bool used = false;
};

// What the receiver reported for one epoch, stamped with the host time.
struct EpochSample {
  static constexpr int MaxSatellites = 96;
  double time = 0;  // host monotonic seconds
  bool valid = false;
  bool estimated = false;  // dead reckoning, manual or simulated: not a fix
  int mode = 0;  // 0 unknown, 1 none, 2 2D, 3 3D
  Geodetic position;
  int satsUsed = -1;  // -1 unknown
  SatelliteSignal satellites[MaxSatellites];
  int satelliteCount = 0;
};

// Mean C/N0 of the (up to) four strongest satellites with a signal; -1
// when none has one.
double MeanOfStrongestFour(const EpochSample& epoch);

struct PositionStatistics {
  uint64_t fixes = 0;    // 3D fixes measured
  uint64_t sampled = 0;  // of which held for CEP and vertical 95 %
  bool againstReference = false;
  Geodetic centre;       // the reference, or the mean position
  Geodetic mean;
  double cep50 = 0, cep95 = 0, drms2 = 0, vertical95 = 0;  // metres
};

struct FixStatisticsResult {
  uint64_t epochs = 0;
  uint64_t fixes3d = 0;
  uint64_t fixes = 0;     // real fixes, 2D or 3D
  uint64_t estimated = 0;  // epochs with an estimate the receiver called valid: no fix
  double availabilityPercent = 0;  // fixes3d / epochs
  double seconds = 0;              // first to last epoch
  PositionStatistics position;
  Distribution cn0Top4;   // over epochs with a signal
  Distribution satsUsed;  // over epochs that say
};

struct ScatterPoint {
  double east = 0, north = 0;  // metres from the centre
};

struct Cn0Track {
  std::string satellite;  // "G12", "R3", ...
  std::vector<double> time;  // seconds since the first epoch
  std::vector<float> cn0;
};

class FixStatistics {
 public:
  static constexpr std::size_t PositionCap = 100'000;
  static constexpr std::size_t TrackCap = 600;
  static constexpr std::size_t MaxTracks = 160;
  static constexpr std::size_t RecentCap = 3600;

  explicit FixStatistics(std::size_t positionCap = PositionCap) : positionCap_(positionCap) {}

  void SetReference(const Geodetic& reference);
  void Clear();  // keeps the reference
  void Add(const EpochSample& epoch);

  FixStatisticsResult Result() const;
  // Up to maxPoints of the held positions, spread over the session, from
  // Result().position.centre.
  std::vector<ScatterPoint> Scatter(std::size_t maxPoints = 2000) const;
  std::vector<Cn0Track> Tracks() const;
  // The last n 3D fixes (at most RecentCap), oldest first, in metres from
  // Result().position.centre: what a deviation plot shows about the
  // figures above.
  std::vector<Enu> Recent(std::size_t n) const;

 private:
  struct TrackPoint {
    double time;
    float cn0;
  };
  struct Track {
    char system = 'G';
    uint16_t number = 0;
    uint32_t stride = 1, skipped = 0;
    std::vector<TrackPoint> points;  // one store per point, split into Cn0Track's two lists when read
  };
  void AddPosition(const Geodetic& p);
  void AddTrackPoint(const SatelliteSignal& s, double t);
  // Every other point of a full track, the stride doubled.
  static void Halve(Track& track);
  // The satellite's track, made if there is room; null when there is none.
  Track* FindTrack(const SatelliteSignal& s);
  // Past the table: a satellite it cannot hold is looked for one by one;
  // then a new track, its slot (when it has one) set.
  Track* NewTrack(const SatelliteSignal& s, uint8_t* slot);
  Geodetic Centre() const;

  std::size_t positionCap_;
  bool hasReference_ = false;
  Geodetic reference_;
  uint64_t epochs_ = 0, fixes_ = 0, anyFixes_ = 0, estimated_ = 0;
  double firstTime_ = 0, lastTime_ = 0;
  // Positions: east, north, up from the first fix (anchor).
  bool hasAnchor_ = false;
  Geodetic anchor_;
  EnuFrame anchorFrame_;
  double sumE_ = 0, sumN_ = 0, sumU_ = 0, sumE2_ = 0, sumN2_ = 0;
  std::vector<Enu> reservoir_;
  std::vector<Enu> recent_;  // a ring of the last RecentCap fixes
  std::size_t recentNext_ = 0;
  uint64_t rng_ = 0x9E3779B97F4A7C15ull;
  // Histograms.
  std::vector<uint32_t> cn0Bins_;
  uint64_t cn0Count_ = 0;
  double cn0Sum_ = 0, cn0Min_ = 0, cn0Max_ = 0;
  std::vector<uint32_t> usedBins_;
  uint64_t usedCount_ = 0;
  double usedSum_ = 0;
  std::vector<Track> tracks_;
  // Where the track of each satellite with a system letter of kSystems and
  // a number below 256 is in tracks_, plus one; 0 none yet. Others are
  // looked for one by one.
  static constexpr char kSystems[] = "GRECJIS";
  uint8_t trackOf_[sizeof kSystems - 1][256] = {};
  // The letter's index in kSystems; -1 for NUL and any other byte.
  static int SystemIndex(char letter);
  static_assert(MaxTracks < 256);
};

}  // namespace measure
