// RTK measurements of one receiver fed with corrections: when the
// corrections started and how old the last is, RTK float and fixed as the
// receiver reports them (GGA quality 5 / 4, NAV-PVT's carrier solution),
// the time from the start of the corrections to the first RTK fixed report,
// the share of epochs with RTK fixed and float since then, and the CEP of
// the fixed positions about their mean.
//
// A report counts only when its epoch's first bytes came after the start of
// the corrections: the epoch under way at the start was computed without
// them. A receiver already in RTK float or fixed then (other corrections, or
// an earlier run of these) has no time to float or fixed at all, and the
// result says why.
//
// Pure state: the caller says when correction bytes went to the receiver,
// and feeds each fix report and each ended epoch stamped with the host
// monotonic time its bytes arrived.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "measure/Statistics.h"

namespace measure {

enum class RtkMode : uint8_t { None, Float, Fixed };
const char* RtkModeName(RtkMode mode);  // "none" "float" "fixed"

struct RtkResult {
  bool corrections = false;    // any were sent
  double startedAt = -1;       // host time of the first correction bytes
  double lastAt = -1;          // of the last
  uint64_t bytes = 0;          // correction bytes sent
  double timeToFloat = -1;     // seconds from the start; -1 never
  double timeToFixed = -1;     // seconds from the start; -1 never
  // Why both times are absent though corrections came: "already RTK fixed
  // when the corrections started" (or float); empty otherwise.
  std::string timesAbsent;
  uint64_t epochs = 0;         // ended since the corrections started
  uint64_t floatEpochs = 0, fixedEpochs = 0;
  double fixedPercent = 0, floatPercent = 0;  // of epochs
  uint64_t fixedPositions = 0;  // held for the CEP
  double cep50 = 0, cep95 = 0;  // metres, fixed positions about their mean
};

class RtkMeter {
 public:
  static constexpr std::size_t PositionCap = 100'000;

  void Clear() { *this = RtkMeter(); }
  // n correction bytes went to the receiver at now.
  void CorrectionsSent(std::size_t n, double now);
  // A fix report at now: the receiver's RTK mode of a valid fix; the first
  // bytes of its epoch came at epochStarted (< 0 unknown: it does not count).
  void FixReport(RtkMode mode, double now, double epochStarted);
  // An epoch ended: its RTK mode and (fixed) position; started: when its
  // first bytes came.
  void EpochEnded(RtkMode mode, const Geodetic& position, double started);

  // Seconds since the last correction bytes at now; -1 before any.
  double CorrectionAge(double now) const { return lastAt_ < 0 ? -1 : now - lastAt_; }
  RtkMode LastMode() const { return lastMode_; }
  // Cheap parts of Result() for a caller that asks often.
  double TimeToFixed() const { return timeToFixed_; }
  std::string TimesAbsent() const;
  RtkResult Result() const;

 private:
  double startedAt_ = -1, lastAt_ = -1;
  uint64_t bytes_ = 0;
  double timeToFloat_ = -1, timeToFixed_ = -1;
  uint64_t epochs_ = 0, float_ = 0, fixed_ = 0;
  RtkMode lastMode_ = RtkMode::None;
  RtkMode modeAtStart_ = RtkMode::None;  // of the last report before those that count
  bool counting_ = false;                // a report that counts came
  bool hasAnchor_ = false;
  Geodetic anchor_;
  EnuFrame anchorFrame_;
  std::vector<Enu> fixedPositions_;
};

}  // namespace measure
