/*
 * Folds each epoch into bounded running state and derives the session statistics on demand. Add
 * counts epochs and fixes and sends 3D fixes to AddPosition. AddPosition keeps sums, a ring of
 * recent positions and a reservoir sample, all in east-north-up metres from the first fix. Add
 * also sends each usable signal to a per-satellite C/N0 track and bins the strongest-four mean and
 * the satellites used. Result, Scatter, Recent and Tracks only read this state; Clear rebuilds it
 * but keeps the reference.
 */
#include "measure/FixStatistics.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace measure {
namespace {

constexpr double kCn0Bin = 0.05;  // dB-Hz
// 2001 bins of 0.05 dB-Hz span 0 to 100. Higher means clamp into the last bin, just as 255 or more
// satellites used clamp into bin 255.
constexpr int kCn0Bins = 2001;    // 0 to 100 dB-Hz
constexpr int kUsedBins = 256;

// The k-th smallest (from 0) of the values counted in bins.
double BinValue(const std::vector<uint32_t>& bins, uint64_t k, double width) {
  // Returns the lower edge of the bin where the cumulative count first passes k: bins {2, 3} with
  // k = 2 give bin 1. A k past every count gives the last bin.
  uint64_t seen = 0;
  for (std::size_t i = 0; i < bins.size(); ++i) {
    seen += bins[i];
    if (seen > k) return static_cast<double>(i) * width;
  }
  return static_cast<double>(bins.size() - 1) * width;
}

double BinPercentile(const std::vector<uint32_t>& bins, uint64_t count, double width, double p) {
  // Interpolates between neighbouring ranks like a sorted-list percentile: count 5 and p 95 give
  // rank 3.8, so the values of ranks 3 and 4 are weighted 0.2 and 0.8. count must be above 0,
  // which FromBins checks.
  const double rank = p / 100.0 * static_cast<double>(count - 1);
  const auto below = static_cast<uint64_t>(std::floor(rank));
  const uint64_t above = std::min(below + 1, count - 1);
  const double lo = BinValue(bins, below, width);
  const double hi = BinValue(bins, above, width);
  return lo + (hi - lo) * (rank - static_cast<double>(below));
}

Distribution FromBins(const std::vector<uint32_t>& bins, uint64_t count, double width, double sum,
                      double min, double max) {
  Distribution d;
  if (count == 0) return d;
  d.count = count;
  d.min = min;
  d.max = max;
  d.mean = sum / static_cast<double>(count);
  d.median = BinPercentile(bins, count, width, 50);
  d.p95 = BinPercentile(bins, count, width, 95);
  return d;
}

uint64_t SplitMix(uint64_t& state) {
  // Each call advances the state by a fixed step and mixes it. The fixed seed in rng_ makes a run
  // repeat.
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A C/N0 worth counting: a signal, and a number a receiver could send.
bool UsableCn0(float cn0) { return cn0 > 0 && cn0 < 200; }

}  // namespace

namespace {

// The four strongest C/N0 taken, strongest first, in registers: a stronger
// one takes the last place and rises through min / max pairs.
class StrongestFour {
 public:
  void Take(float c) {  // a usable C/N0
    // The places start at 0 and take only positive C/N0, so 0 marks an empty place. Taking 35 into
    // {40, 30, 20, 0} gives b3 20 and b2 35; then 35 rises to b1, 30 drops to b2 and b0 stays 40,
    // giving {40, 35, 30, 20}.
    if (!(c > b3_)) return;
    b3_ = std::min(b2_, c);
    b2_ = std::max(b2_, c);
    const float up1 = std::max(b1_, b2_);
    b2_ = std::min(b1_, b2_);
    b1_ = up1;
    const float up0 = std::max(b0_, b1_);
    b1_ = std::min(b0_, b1_);
    b0_ = up0;
  }
  double Mean() const {
    const float best[4] = {b0_, b1_, b2_, b3_};
    double sum = 0;
    int count = 0;
    for (float b : best) {
      // Places fill from b0, so the first 0 ends the filled ones.
      if (b <= 0) break;
      sum += b;
      ++count;
    }
    return count > 0 ? sum / count : -1;
  }

 private:
  float b0_ = 0, b1_ = 0, b2_ = 0, b3_ = 0;
};

}  // namespace

double MeanOfStrongestFour(const EpochSample& epoch) {
  StrongestFour best;
  const int n = std::clamp(epoch.satelliteCount, 0, EpochSample::MaxSatellites);
  for (int i = 0; i < n; ++i)
    if (UsableCn0(epoch.satellites[i].cn0)) best.Take(epoch.satellites[i].cn0);
  return best.Mean();
}

void FixStatistics::SetReference(const Geodetic& reference) {
  hasReference_ = true;
  reference_ = reference;
}

void FixStatistics::Clear() {
  // A fresh object resets every count, table and the random state. Only the cap and the reference
  // carry over.
  FixStatistics fresh(positionCap_);
  if (hasReference_) fresh.SetReference(reference_);
  *this = std::move(fresh);
}

void FixStatistics::Add(const EpochSample& epoch) {
  if (epochs_ == 0) firstTime_ = epoch.time;
  lastTime_ = std::max(lastTime_, epoch.time);
  ++epochs_;
  if (epoch.valid && epoch.estimated) ++estimated_;
  const bool real = epoch.valid && !epoch.estimated;
  if (real && (epoch.mode == 2 || epoch.mode == 3)) ++anyFixes_;
  // fixes_ counts this fix before AddPosition runs, which the reservoir step relies on. A 3D fix
  // with a non-finite coordinate still counts in anyFixes_.
  if (real && epoch.mode == 3 && std::isfinite(epoch.position.lat) &&
      std::isfinite(epoch.position.lon) && std::isfinite(epoch.position.alt)) {
    ++fixes_;
    AddPosition(epoch.position);
  }
  // One pass over the satellites: each one's track, and the strongest four.
  StrongestFour best;
  const double sinceFirst = epoch.time - firstTime_;
  const int n = std::clamp(epoch.satelliteCount, 0, EpochSample::MaxSatellites);
  for (int i = 0; i < n; ++i) {
    const SatelliteSignal& s = epoch.satellites[i];
    if (!UsableCn0(s.cn0)) continue;
    best.Take(s.cn0);
    AddTrackPoint(s, sinceFirst);
  }
  const double top4 = best.Mean();
  if (top4 > 0) {
    if (cn0Bins_.empty()) cn0Bins_.assign(kCn0Bins, 0);
    // Rounded to the nearest bin: 42.37 / 0.05 = 847.4 gives bin 847, which is 42.35 dB-Hz.
    const int bin = std::clamp(static_cast<int>(std::lround(top4 / kCn0Bin)), 0, kCn0Bins - 1);
    ++cn0Bins_[static_cast<std::size_t>(bin)];
    cn0Min_ = cn0Count_ == 0 ? top4 : std::min(cn0Min_, top4);
    cn0Max_ = cn0Count_ == 0 ? top4 : std::max(cn0Max_, top4);
    cn0Sum_ += top4;
    ++cn0Count_;
  }
  if (epoch.satsUsed >= 0) {
    if (usedBins_.empty()) usedBins_.assign(kUsedBins, 0);
    // An unknown count (-1) is skipped. The sum uses the same clamped value as the bin.
    ++usedBins_[static_cast<std::size_t>(std::min(epoch.satsUsed, kUsedBins - 1))];
    usedSum_ += std::min(epoch.satsUsed, kUsedBins - 1);
    ++usedCount_;
  }
}

void FixStatistics::AddPosition(const Geodetic& p) {
  if (!hasAnchor_) {
    hasAnchor_ = true;
    anchor_ = p;
    // The first fix sets the origin, so every later position, sum and sample is in metres from it.
    anchorFrame_ = EnuFrame(p);
  }
  const Enu e = anchorFrame_.ToEnuOfNext(p);
  // The ring grows by push_back while recentNext_ equals its size, then overwrites the oldest
  // slot.
  if (recent_.size() < RecentCap) recent_.push_back(e);
  else recent_[recentNext_] = e;
  recentNext_ = (recentNext_ + 1) % RecentCap;
  sumE_ += e.east;
  sumN_ += e.north;
  sumU_ += e.up;
  sumE2_ += e.east * e.east;
  sumN2_ += e.north * e.north;
  if (reservoir_.size() < positionCap_) {
    reservoir_.push_back(e);
    return;
  }
  // Algorithm R: the fix replaces a held one with probability cap / fixes.
  const uint64_t slot = SplitMix(rng_) % fixes_;
  if (slot < reservoir_.size()) reservoir_[slot] = e;
}

int FixStatistics::SystemIndex(char letter) {
  // One table look-up per point instead of a search of the letters.
  static constexpr auto kIndex = [] {
    std::array<int8_t, 256> index{};
    index.fill(-1);
    for (int k = 0; kSystems[k] != 0; ++k) index[static_cast<uint8_t>(kSystems[k])] = static_cast<int8_t>(k);
    return index;
  }();
  return kIndex[static_cast<uint8_t>(letter)];
}

FixStatistics::Track* FixStatistics::FindTrack(const SatelliteSignal& s) {
  const int system = SystemIndex(s.system);
  // trackOf_ stores the tracks_ index plus one, so 0 means none. Unknown letters and numbers of
  // 256 or more get no slot.
  uint8_t* slot = system >= 0 && s.number < 256 ? &trackOf_[system][s.number] : nullptr;
  if (slot != nullptr && *slot != 0) return &tracks_[*slot - 1u];
  return NewTrack(s, slot);
}

// Out of line, so that the look-up above, done for every point, stays
// short.
__attribute__((noinline)) FixStatistics::Track* FixStatistics::NewTrack(const SatelliteSignal& s, uint8_t* slot) {
  // With a slot, a 0 there already shows that no track exists, so only satellites without a slot
  // need the search.
  if (slot == nullptr) {
    const auto it = std::find_if(tracks_.begin(), tracks_.end(), [&s](const Track& k) {
      return k.system == s.system && k.number == s.number;
    });
    if (it != tracks_.end()) return &*it;
  }
  // Past MaxTracks the satellite gets no track. Its slot stays 0, so each later point tries again
  // and is dropped.
  if (tracks_.size() >= MaxTracks) return nullptr;
  Track track;
  track.system = s.system;
  track.number = s.number;
  tracks_.push_back(std::move(track));
  if (slot != nullptr) *slot = static_cast<uint8_t>(tracks_.size());
  return &tracks_.back();
}

inline void FixStatistics::AddTrackPoint(const SatelliteSignal& s, double t) {
  Track* const track = FindTrack(s);
  if (track == nullptr) return;
  Track& k = *track;
  // One point of every stride is kept. At stride 2, the first point offered is skipped (skipped
  // becomes 1), and the next is kept with skipped reset to 0.
  if (k.skipped + 1 < k.stride) {
    ++k.skipped;
    return;
  }
  k.skipped = 0;
  k.points.push_back({t, s.cn0});
  // Halving at TrackCap leaves 300 points at double the stride, so a track spans twice the time
  // before it fills again.
  if (k.points.size() == TrackCap) Halve(k);
}

// Out of line: once every TrackCap / 2 points of a track.
__attribute__((noinline)) void FixStatistics::Halve(Track& k) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < k.points.size(); i += 2, ++kept) k.points[kept] = k.points[i];
  k.points.resize(kept);
  k.stride *= 2;
}

Geodetic FixStatistics::Centre() const {
  if (hasReference_) return reference_;
  if (fixes_ == 0) return {};
  const double n = static_cast<double>(fixes_);
  return FromEnu(anchor_, {sumE_ / n, sumN_ / n, sumU_ / n});
}

FixStatisticsResult FixStatistics::Result() const {
  FixStatisticsResult r;
  r.epochs = epochs_;
  r.fixes3d = fixes_;
  r.fixes = anyFixes_;
  r.estimated = estimated_;
  // Availability counts 3D fixes only: 900 of 1000 epochs gives 90.
  r.availabilityPercent = epochs_ ? 100.0 * static_cast<double>(fixes_) / static_cast<double>(epochs_) : 0;
  r.seconds = epochs_ ? lastTime_ - firstTime_ : 0;
  r.cn0Top4 = FromBins(cn0Bins_, cn0Count_, kCn0Bin, cn0Sum_, cn0Min_, cn0Max_);
  if (usedCount_ > 0) {
    const auto lo = std::find_if(usedBins_.begin(), usedBins_.end(), [](uint32_t c) { return c; });
    const auto hi = std::find_if(usedBins_.rbegin(), usedBins_.rend(), [](uint32_t c) { return c; });
    // lo and hi find the first and last non-empty bins. rend() - hi - 1 turns the reverse iterator
    // into a forward index: a last non-empty bin 12 gives 13 - 1 = 12.
    r.satsUsed = FromBins(usedBins_, usedCount_, 1.0, usedSum_,
                          static_cast<double>(lo - usedBins_.begin()),
                          static_cast<double>(usedBins_.rend() - hi - 1));
  }
  PositionStatistics& p = r.position;
  p.fixes = fixes_;
  p.sampled = reservoir_.size();
  p.againstReference = hasReference_;
  if (fixes_ == 0) {
    if (hasReference_) p.centre = reference_;
    return r;
  }
  const double n = static_cast<double>(fixes_);
  const Enu mean{sumE_ / n, sumN_ / n, sumU_ / n};
  p.mean = FromEnu(anchor_, mean);
  p.centre = Centre();
  // c is either the reference in the anchor's frame or the mean; every spread below is measured
  // from it.
  const Enu c = hasReference_ ? ToEnu(anchor_, reference_) : mean;
  // Sum of squared horizontal distances from c, from the running sums.
  const double sq = sumE2_ - 2 * c.east * sumE_ + n * c.east * c.east + sumN2_ -
                    2 * c.north * sumN_ + n * c.north * c.north;
  // The max guards against rounding leaving the expanded sum slightly negative. 2DRMS is twice the
  // RMS horizontal distance.
  p.drms2 = 2.0 * std::sqrt(std::max(0.0, sq / n));
  std::vector<double> horizontal, vertical;
  horizontal.reserve(reservoir_.size());
  vertical.reserve(reservoir_.size());
  for (const Enu& e : reservoir_) {
    horizontal.push_back(std::hypot(e.east - c.east, e.north - c.north));
    vertical.push_back(std::fabs(e.up - c.up));
  }
  // CEP comes from the reservoir, not from every fix, and one sort serves both percentiles.
  std::sort(horizontal.begin(), horizontal.end());
  p.cep50 = SortedPercentile(horizontal, 50);
  p.cep95 = SortedPercentile(horizontal, 95);
  p.vertical95 = Percentile(std::move(vertical), 95);
  return r;
}

std::vector<ScatterPoint> FixStatistics::Scatter(std::size_t maxPoints) const {
  std::vector<ScatterPoint> points;
  if (reservoir_.empty() || maxPoints == 0) return points;
  const Enu c = ToEnu(anchor_, Centre());
  // step rounds up: 5000 held and 2000 wanted give step 3, so indices 0, 3, ..., 4998 yield 1667
  // points.
  const std::size_t step = (reservoir_.size() + maxPoints - 1) / maxPoints;
  for (std::size_t i = 0; i < reservoir_.size(); i += step)
    points.push_back({reservoir_[i].east - c.east, reservoir_[i].north - c.north});
  return points;
}

std::vector<Enu> FixStatistics::Recent(std::size_t n) const {
  n = std::min(n, recent_.size());
  std::vector<Enu> out;
  out.reserve(n);
  if (n == 0) return out;
  const Enu c = ToEnu(anchor_, Centre());
  // recentNext_ is the oldest once the ring is full, and equals the size before.
  const std::size_t size = recent_.size();
  // With a full ring, recentNext_ 10 and n 3, k 3597-3599 map to slots 7, 8 and 9: the three
  // newest, oldest first.
  for (std::size_t k = size - n; k < size; ++k) {
    const Enu& e = recent_[(recentNext_ + k) % size];
    out.push_back({e.east - c.east, e.north - c.north, e.up - c.up});
  }
  return out;
}

std::vector<Cn0Track> FixStatistics::Tracks() const {
  std::vector<Cn0Track> out;
  out.reserve(tracks_.size());
  for (const Track& k : tracks_) {
    Cn0Track t;
    t.satellite = std::string(1, k.system) + std::to_string(k.number);
    t.time.reserve(k.points.size());
    t.cn0.reserve(k.points.size());
    for (const TrackPoint& p : k.points) {
      t.time.push_back(p.time);
      t.cn0.push_back(p.cn0);
    }
    out.push_back(std::move(t));
  }
  // Numbers compare as integers, so G2 sorts before G12.
  std::sort(out.begin(), out.end(), [](const Cn0Track& a, const Cn0Track& b) {
    if (a.satellite[0] != b.satellite[0]) return a.satellite[0] < b.satellite[0];
    return std::stoi(a.satellite.substr(1)) < std::stoi(b.satellite.substr(1));
  });
  return out;
}

}  // namespace measure
