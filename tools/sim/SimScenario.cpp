#include "sim/SimScenario.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSpeedKmh = 40.0;
constexpr double kMetresPerDegree = 111320.0;

// Satellite numbers first to first + count - 1.
std::vector<int> Numbers(int first, int count) {
  std::vector<int> numbers(static_cast<std::size_t>(count));
  std::iota(numbers.begin(), numbers.end(), first);
  return numbers;
}

std::vector<int> Shuffled(Random& rng, std::vector<int> numbers) {
  for (std::size_t i = numbers.size() - 1; i > 0; --i)
    std::swap(numbers[i], numbers[rng.Next() % (i + 1)]);
  return numbers;
}

}  // namespace

uint64_t Random::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Random::Uniform(double lo, double hi) {
  return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

// Box-Muller; the second value of each pair is not kept.
double Random::Gaussian() {
  const double u = Uniform(0x1.0p-53, 1.0);
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2 * kPi * Uniform(0.0, 1.0));
}

const char* StartName(StartKind kind) {
  switch (kind) {
    case StartKind::Hot: return "hot";
    case StartKind::Warm: return "warm";
    case StartKind::Cold: return "cold";
  }
  return "";
}

AcquireRange AcquireRangeOf(StartKind kind) {
  switch (kind) {
    case StartKind::Hot: return {1.0, 4.0};
    case StartKind::Warm: return {20.0, 32.0};
    case StartKind::Cold: break;
  }
  return {26.0, 40.0};
}

Scenario::Scenario(uint64_t seed, double acquireFactor, double origin, Gnss gnss,
                   const Motion& motion)
    : acquireFactor_(acquireFactor), origin_(origin), startedAt_(origin), motion_(motion),
      noiseSeed_(seed * 0x2545F4914F6CDD1Dull), starts_(seed ^ 0xACC0151710Eull) {
  Restart(origin, StartKind::Cold);
  Random rng(seed);
  lat0_ = rng.Uniform(-55.0, 60.0);
  lon0_ = rng.Uniform(-170.0, 170.0);
  courseDeg_ = rng.Uniform(0.0, 360.0);
  const std::vector<int> gps = Shuffled(rng, Numbers(1, 32));
  const std::size_t gpsCount = 8 + rng.Next() % 5;
  if (gnss == Gnss::Full) {
    // 60 in view: 12 GPS, 14 GLONASS, 16 Galileo, 18 BeiDou.
    AddTracks(rng, System::Gps, gps, 12);
    AddTracks(rng, System::Glonass, Shuffled(rng, Numbers(65, 24)), 14);
    AddTracks(rng, System::Galileo, Shuffled(rng, Numbers(1, 36)), 16);
    AddTracks(rng, System::Beidou, Shuffled(rng, Numbers(1, 37)), 18);
    return;
  }
  AddTracks(rng, System::Gps, gps, gpsCount);
  if (gnss == Gnss::Gps) return;
  // 20 to 35 in view, the rest split between GLONASS (slots 1-24 sent as
  // 65-88), Galileo (1-36) and BeiDou (1-37).
  const std::size_t others = 20 + rng.Next() % 16 - tracks_.size();
  AddTracks(rng, System::Glonass, Shuffled(rng, Numbers(65, 24)), others / 3);
  AddTracks(rng, System::Galileo, Shuffled(rng, Numbers(1, 36)), others / 3);
  AddTracks(rng, System::Beidou, Shuffled(rng, Numbers(1, 37)), others - others / 3 * 2);
}

// The first count of the numbers for satellites of a system; the very first
// satellite is the last to be acquired. GPS satellites send L5 by their
// number, so that the GPS sky of a seed stays the same; Galileo and BeiDou
// ones send E5a or B2a two times in three.
void Scenario::AddTracks(Random& rng, System system, const std::vector<int>& numbers,
                         std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    Track t{};
    t.system = system;
    t.prn = numbers[i];
    t.elevCentre = rng.Uniform(25.0, 60.0);
    t.elevAmp = rng.Uniform(0.3, 1.0) * std::min(t.elevCentre - 6.0, 84.0 - t.elevCentre);
    t.elevPhase = rng.Uniform(0.0, 2 * kPi);
    t.elevRate = 2 * kPi / rng.Uniform(6 * 3600.0, 12 * 3600.0);
    t.azStart = rng.Uniform(0.0, 360.0);
    t.azRate = rng.Uniform(0.002, 0.01) * (rng.Next() % 2 ? 1 : -1);
    t.snrPhase = rng.Uniform(0.0, 2 * kPi);
    t.acquireFraction = i == 0 && tracks_.empty() ? 1.0 : rng.Uniform(0.25, 1.0);
    t.secondSignal = system == System::Gps       ? t.prn % 3 != 0
                     : system == System::Glonass ? false
                                                 : rng.Next() % 3 != 0;
    tracks_.push_back(t);
  }
}

void Scenario::Restart(double now, StartKind kind) {
  startedAt_ = now;
  lastStart_ = kind;
  const AcquireRange range = AcquireRangeOf(kind);
  acquireSpan_ = starts_.Uniform(range.lo, range.hi) * acquireFactor_;
}

EpochState Scenario::At(int64_t utcSeconds, int millis) const {
  EpochState e;
  e.utcSeconds = utcSeconds;
  e.millis = millis;
  const double epoch = static_cast<double>(utcSeconds) + millis / 1000.0;
  const double t = epoch - origin_;
  const double sinceStart = epoch - startedAt_;

  int tracked = 0;
  for (const Track& tr : tracks_) {
    SkySat s;
    s.prn = tr.prn;
    s.system = tr.system;
    s.secondSignal = tr.secondSignal;
    const double elev = tr.elevCentre + tr.elevAmp * std::sin(tr.elevPhase + tr.elevRate * t);
    s.elevation = static_cast<int>(elev);
    double az = std::fmod(tr.azStart + tr.azRate * t, 360.0);
    if (az < 0) az += 360.0;
    s.azimuth = static_cast<int>(az);
    if (sinceStart >= tr.acquireFraction * acquireSpan_) {
      const double snr = 18.0 + 0.35 * elev + 3.0 * std::sin(tr.snrPhase + t / 7.0);
      s.snr = std::clamp(static_cast<int>(snr), 12, 50);
      s.snr2 = s.secondSignal ? s.snr - 2 : 0;
      ++tracked;
    }
    e.sky.push_back(s);
  }
  e.fix = sinceStart >= acquireSpan_ && tracked >= 4;
  for (auto& s : e.sky) s.used = e.fix && s.snr > 0;
  Place(e, t);
  e.hdop = 0.9 + 0.1 * static_cast<double>(12 - std::min(tracked, 12)) / 4.0;
  e.vdop = 1.4;
  e.pdop = std::sqrt(e.hdop * e.hdop + e.vdop * e.vdop);
  return e;
}

// Position, speed and course at t seconds after the origin, with the
// epoch's own position error.
void Scenario::Place(EpochState& e, double t) const {
  double north = 0, east = 0, up = 0;
  if (motion_.noiseM > 0) {
    Random rng(noiseSeed_ ^ static_cast<uint64_t>(std::llround(t * 1000.0)));
    north = rng.Gaussian() * motion_.noiseM;
    east = rng.Gaussian() * motion_.noiseM;
    up = rng.Gaussian() * motion_.noiseM;
  }
  double lat = lat0_, lon = lon0_;
  if (motion_.still) {
    lat = motion_.still->latDeg;
    lon = motion_.still->lonDeg;
    e.altitudeM = motion_.still->altM + up;
  } else {
    const double metres = kSpeedKmh / 3.6 * t;
    const double course = courseDeg_ * kPi / 180.0;
    north += metres * std::cos(course);
    east += metres * std::sin(course);
    e.speedKnots = kSpeedKmh / 1.852;
    e.courseDeg = courseDeg_;
    e.altitudeM = 120.0 + 5.0 * std::sin(t / 60.0) + up;
  }
  e.latDeg = lat + north / kMetresPerDegree;
  e.lonDeg = lon + east / (kMetresPerDegree * std::cos(e.latDeg * kPi / 180.0));
  e.lonDeg = std::remainder(e.lonDeg, 360.0);
}

}  // namespace sim
