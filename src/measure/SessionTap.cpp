/*
 * Taps one receiver's line stream. Each event feeds link health and is then forwarded to the
 * wrapped sink. A line that starts a new epoch hands the finished epoch to the statistics and the
 * TTFF runner. Fix reports reach the runner only at dispatch, once the view has parsed the line.
 */
#include "measure/SessionTap.h"

namespace measure {

// Stores now, so that every line assembled from this chunk is stamped with the chunk's read time.
void SessionTap::Chunk(std::size_t bytes, double now) {
  now_ = now;
  health.Chunk(bytes, now);
}

void SessionTap::ClearSession() {
  health.Clear();
  statistics.Clear();
  sampler_.Clear();
}

void SessionTap::LineCompleted(const char* line, std::size_t length) {
  health.Line(line, length);
  if (sampler_.BeforeLine(line, length, view_, now_)) {
    statistics.Add(sampler_.Epoch());
    ttff.EpochEnded(EpochMeets(sampler_.Epoch(), ttff.options().fix), now_);
  }
  // This is only a flag for now. The fix itself is read from the view in LineDispatched.
  reportsFix_ = ReportsFix(line, length);
  next_.LineCompleted(line, length);
}

void SessionTap::LineDispatched(nmea::Dispatch d) {
  next_.LineDispatched(d);
  // The view has read the line by now.
  if (reportsFix_ && ttff.state() == TtffRunner::State::Waiting) ttff.Fix(FixFromView(view_, now_));
}

void SessionTap::NoiseBytes(std::size_t count) {
  health.Noise(count);
  next_.NoiseBytes(count);
}

void SessionTap::LineTooLong() {
  health.TooLong();
  next_.LineTooLong();
}

void SessionTap::LineCut() {
  health.LineCut();
  next_.LineCut();
}

}  // namespace measure
