// One receiver's test session on its receive path: a line sink that wraps
// the tick's own sink and feeds the link health, the epochs of the fix
// statistics and the fix reports of the TTFF cycles from the same lines.
#pragma once
#include <cstddef>

#include "gnss/GnssView.h"
#include "measure/FixStatistics.h"
#include "measure/LinkHealth.h"
#include "measure/Ttff.h"
#include "measure/ViewSampling.h"
#include "nmea/LineAssembler.h"

namespace measure {

class SessionTap : public nmea::LineSink {
 public:
  // view: the GNSS view the same receive path feeds; next: the tick's sink.
  SessionTap(const gnss::GnssView& view, nmea::LineSink& next) : view_(view), next_(next) {}

  // Before a chunk read at host monotonic time now (seconds) is assembled.
  void Chunk(std::size_t bytes, double now);
  // Health and statistics start again; the TTFF runner is left alone.
  void ClearSession();

  void LineCompleted(const char* line, std::size_t length) override;
  void LineDispatched(nmea::Dispatch d) override;
  void NoiseBytes(std::size_t count) override;
  void LineTooLong() override;
  void LineCut() override;

  LinkHealth health;
  FixStatistics statistics;
  TtffRunner ttff;

 private:
  const gnss::GnssView& view_;
  nmea::LineSink& next_;
  EpochSampler sampler_;
  double now_ = 0;
  bool reportsFix_ = false;  // the line being dispatched
};

}  // namespace measure
