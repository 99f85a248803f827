/*
 * Tracks a receiver's response to RTK corrections. The first non-empty CorrectionsSent fixes the
 * start time. FixReport and EpochEnded then count only epochs whose first bytes came strictly
 * after that start; earlier reports just record the mode the receiver had at the start. Result
 * turns the counters into percentages and computes a horizontal CEP from the fixed positions held.
 */
#include "measure/Rtk.h"

#include <cmath>

namespace measure {

const char* RtkModeName(RtkMode mode) {
  switch (mode) {
    case RtkMode::Float: return "float";
    case RtkMode::Fixed: return "fixed";
    case RtkMode::None: break;
  }
  return "none";
}

void RtkMeter::CorrectionsSent(std::size_t n, double now) {
  // A zero-byte write neither starts the correction clock nor moves lastAt_.
  if (n == 0) return;
  if (startedAt_ < 0) startedAt_ = now;
  lastAt_ = now;
  bytes_ += n;
}

// Example: corrections start at 10.0, an epoch begins at 10.2, and a float report arrives at 12.5,
// giving timeToFloat 2.5. If the last report before counting began was already float or fixed,
// both times stay -1.
void RtkMeter::FixReport(RtkMode mode, double now, double epochStarted) {
  lastMode_ = mode;
  if (startedAt_ < 0 || epochStarted < 0 || epochStarted <= startedAt_) {
    // Once a report has counted, modeAtStart_ is frozen. Later stale reports cannot change it.
    if (!counting_) modeAtStart_ = mode;  // computed without these corrections
    return;
  }
  counting_ = true;
  if (mode == RtkMode::None || modeAtStart_ != RtkMode::None) return;
  if (timeToFloat_ < 0) timeToFloat_ = now - startedAt_;  // fixed implies float was reached
  if (mode == RtkMode::Fixed && timeToFixed_ < 0) timeToFixed_ = now - startedAt_;
}

// The first fixed epoch with a finite position becomes the anchor of the ENU frame. Fixed epochs
// past PositionCap are still counted, but their positions are not held.
void RtkMeter::EpochEnded(RtkMode mode, const Geodetic& position, double started) {
  if (startedAt_ < 0 || started <= startedAt_) return;
  ++epochs_;
  if (mode == RtkMode::Float) ++float_;
  if (mode != RtkMode::Fixed) return;
  ++fixed_;
  if (!std::isfinite(position.lat) || !std::isfinite(position.lon) || !std::isfinite(position.alt))
    return;
  if (!hasAnchor_) {
    hasAnchor_ = true;
    anchor_ = position;
    anchorFrame_ = EnuFrame(position);
  }
  if (fixedPositions_.size() < PositionCap) fixedPositions_.push_back(anchorFrame_.ToEnu(position));
}

std::string RtkMeter::TimesAbsent() const {
  if (startedAt_ < 0 || modeAtStart_ == RtkMode::None) return {};
  return std::string("already RTK ") + RtkModeName(modeAtStart_) + " when the corrections started";
}

// The CEP is taken about the mean of the held east and north values, not about the anchor.
// Example: points (0,0) and (2,0) have mean (1,0), distances 1 and 1, so cep50 is 1.
RtkResult RtkMeter::Result() const {
  RtkResult r;
  r.corrections = startedAt_ >= 0;
  r.startedAt = startedAt_;
  r.lastAt = lastAt_;
  r.bytes = bytes_;
  r.timeToFloat = timeToFloat_;
  r.timeToFixed = timeToFixed_;
  r.timesAbsent = TimesAbsent();
  r.epochs = epochs_;
  r.floatEpochs = float_;
  r.fixedEpochs = fixed_;
  if (epochs_ > 0) {
    r.fixedPercent = 100.0 * static_cast<double>(fixed_) / static_cast<double>(epochs_);
    r.floatPercent = 100.0 * static_cast<double>(float_) / static_cast<double>(epochs_);
  }
  r.fixedPositions = fixedPositions_.size();
  if (fixedPositions_.empty()) return r;
  double e = 0, n = 0;
  for (const Enu& p : fixedPositions_) e += p.east, n += p.north;
  e /= static_cast<double>(fixedPositions_.size());
  n /= static_cast<double>(fixedPositions_.size());
  std::vector<double> distances;
  distances.reserve(fixedPositions_.size());
  for (const Enu& p : fixedPositions_) distances.push_back(std::hypot(p.east - e, p.north - n));
  r.cep50 = Percentile(distances, 50);
  r.cep95 = Percentile(std::move(distances), 95);
  return r;
}

}  // namespace measure
