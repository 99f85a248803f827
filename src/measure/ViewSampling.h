// Reads the GNSS view for the measurements: a fix report for the TTFF
// cycles after each fix sentence, and one sample per receiver epoch for the
// fix statistics. Epochs are cut where a GGA, GNS or RMC brings a new UTC
// time: just before the view reads such a line it still holds the whole
// previous epoch (its position, its GSA used set, its GSV sky).
//
// Use from a line sink that wraps the receive path which feeds the view:
//   LineCompleted(line)  -> sampler.BeforeLine(line, view, now): true when
//                           an epoch ended; sampler.Epoch() holds it
//   LineDispatched(...)  -> if ReportsFix(line): FixFromView(view, now)
#pragma once
#include <cstddef>
#include <cstdint>

#include "gnss/GnssView.h"
#include "measure/FixStatistics.h"
#include "measure/Ttff.h"

namespace measure {

// A GGA, GNS, RMC or GSA of any talker: a sentence that reports the fix.
bool ReportsFix(const char* line, std::size_t length);

// The view's fix as a fix report whose bytes arrived at now (seconds).
FixEvent FixFromView(const gnss::GnssView& view, double now);

// The epoch ended with a real fix of the kind (FixMeets).
bool EpochMeets(const EpochSample& epoch, FixKind kind);

// The view as one epoch sample stamped with time.
void SampleView(const gnss::GnssView& view, double time, EpochSample& out);

class EpochSampler {
 public:
  // Before the view reads line (arrived at now). True when the line starts
  // a new epoch after one that was under way: Epoch() then holds the view
  // as that epoch left it, stamped with the time the epoch began.
  bool BeforeLine(const char* line, std::size_t length, const gnss::GnssView& view, double now);
  // The epoch under way, sampled as the view holds it now (the session's
  // last epoch); false when none began.
  bool Finish(const gnss::GnssView& view);
  const EpochSample& Epoch() const { return epoch_; }
  void Clear() { *this = EpochSampler(); }

 private:
  int64_t currentMs_ = -1;  // UTC of the epoch under way, ms of the day
  double startedAt_ = 0;
  EpochSample epoch_;
};

}  // namespace measure
