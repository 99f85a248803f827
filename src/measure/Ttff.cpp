/*
 * Runs TTFF cycles as a state machine: Idle, NeedReset, Waiting, Done. In each Waiting cycle, Fix,
 * EpochEnded and Tick decide whether the reset has shown its effect: an epoch without a real fix,
 * or a gap of 1.5 epoch intervals. After that, the first qualifying fix ends the cycle, as does
 * the time-out or a receiver that ignores the reset. EndCycle numbers and stores each cycle, then
 * asks for the next reset or finishes.
 */
#include "measure/Ttff.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace measure {

const char* FixKindName(FixKind kind) { return kind == FixKind::TwoD ? "2d" : "3d"; }

bool FixMeets(const FixEvent& fix, FixKind kind) {
  if (!fix.valid || fix.estimated) return false;
  return kind == FixKind::ThreeD ? fix.mode == 3 : fix.mode == 2 || fix.mode == 3;
}

std::string TtffDefinition(const TtffOptions& options) {
  // %g drops trailing zeros, so an accuracy of 10 is written as "within 10 m".
  std::string text = std::string("first real ") + (options.fix == FixKind::TwoD ? "2D" : "3D") + " fix";
  if (!options.AccuracyDefined()) return text;
  char within[64];
  std::snprintf(within, sizeof within, " within %g m of the reference", options.accuracyMetres);
  return text + within;
}

void TtffRunner::Start() {
  cycles_.clear();
  // With cycles of 0 or less, the run is Done at once, with no cycles.
  state_ = options_.cycles > 0 ? State::NeedReset : State::Done;
}

void TtffRunner::Stop() {
  if (state_ != State::Idle) state_ = State::Done;
}

void TtffRunner::ResetSent(double now) {
  if (state_ != State::NeedReset) return;
  resetAt_ = now;
  effectSeen_ = false;
  epochsWithoutEffect_ = 0;
  state_ = State::Waiting;
}

bool TtffRunner::WithinThreshold(const FixEvent& fix) const {
  if (!options_.AccuracyDefined()) return true;
  // The fix is placed at the reference's altitude, so only horizontal distance counts against the
  // threshold.
  if (!std::isfinite(fix.lat) || !std::isfinite(fix.lon)) return false;
  const Geodetic& ref = *options_.reference;
  const Enu e = ToEnu(ref, {fix.lat, fix.lon, ref.alt});
  return std::hypot(e.east, e.north) <= options_.accuracyMetres;
}

// Returns the median of up to kSteps recent steps, taking the upper one for an even count.
// Example: steps 1, 1, 1, 5 give index 2, which is 1, so one long gap does not move it.
double TtffRunner::EpochInterval() const {
  if (stepCount_ == 0) return 0;
  const int n = std::min(stepCount_, kSteps);
  std::vector<double> steps(steps_, steps_ + n);
  std::nth_element(steps.begin(), steps.begin() + n / 2, steps.end());
  return steps[static_cast<std::size_t>(n / 2)];
}

bool TtffRunner::Paused(double now) const {
  const double interval = EpochInterval();
  if (interval <= 0 || lastEpochAt_ < 0) return false;
  // No epoch began for 1.5 intervals, and half an interval of it at least
  // after the reset: one epoch at least went missing because of it.
  return now - lastEpochAt_ >= 1.5 * interval && now - resetAt_ >= 0.5 * interval;
}

bool TtffRunner::Fix(const FixEvent& fix) {
  // Bytes that arrived before the reset went out tell nothing about it.
  if (state_ != State::Waiting || fix.time < resetAt_) return false;
  // A fix that arrives after the time-out ends the cycle as failed, through Tick, instead of as a
  // fix.
  if (fix.time - resetAt_ > options_.timeoutSeconds) return Tick(fix.time);
  if (!effectSeen_ && Paused(fix.time)) effectSeen_ = true;
  if (!effectSeen_ || !FixMeets(fix, options_.fix) || !WithinThreshold(fix)) return false;
  TtffCycle cycle;
  cycle.fixed = true;
  cycle.seconds = fix.time - resetAt_;
  cycle.satsUsed = fix.satsUsed;
  cycle.cn0Top4 = fix.cn0Top4;
  EndCycle(cycle);
  return true;
}

bool TtffRunner::EpochEnded(bool realFix, double now) {
  const bool waiting = state_ == State::Waiting && now >= resetAt_;
  // Pause is judged before lastEpochAt_ moves, so the gap ending at this epoch is the one tested.
  const bool paused = waiting && Paused(now);
  // Steps go into a ring buffer of kSteps. A timestamp that does not advance is not recorded as a
  // step.
  if (lastEpochAt_ >= 0 && now > lastEpochAt_) steps_[stepCount_++ % kSteps] = now - lastEpochAt_;
  lastEpochAt_ = now;
  if (!waiting || effectSeen_) return false;
  if (now - resetAt_ > options_.timeoutSeconds) return Tick(now);
  if (paused || !realFix) {
    effectSeen_ = true;
    return false;
  }
  // At least one epoch is required, even if resetEffectEpochs is 0 or negative.
  if (++epochsWithoutEffect_ < std::max(1, options_.resetEffectEpochs)) return false;
  TtffCycle cycle;
  cycle.resetIgnored = true;
  cycle.seconds = now - resetAt_;
  EndCycle(cycle);
  return true;
}

bool TtffRunner::Tick(double now) {
  if (state_ != State::Waiting) return false;
  if (!effectSeen_ && Paused(now)) effectSeen_ = true;
  if (now - resetAt_ <= options_.timeoutSeconds) return false;
  TtffCycle cycle;
  cycle.seconds = options_.timeoutSeconds;
  // Epochs came, each with the fix the receiver had before: it ignored the reset.
  cycle.resetIgnored = !effectSeen_ && epochsWithoutEffect_ > 0;
  EndCycle(cycle);
  return true;
}

double TtffRunner::NextTick() const {
  if (state_ != State::Waiting) return std::numeric_limits<double>::infinity();
  // NaN-free here because Waiting implies ResetSent set resetAt_.
  double next = resetAt_ + options_.timeoutSeconds;  // Tick ends the cycle once past it
  const double interval = EpochInterval();
  if (!effectSeen_ && interval > 0 && lastEpochAt_ >= 0)
    next = std::min(next, std::max(lastEpochAt_ + 1.5 * interval, resetAt_ + 0.5 * interval));
  return next;
}

void TtffRunner::EndCycle(TtffCycle cycle) {
  cycle.number = static_cast<int>(cycles_.size()) + 1;
  cycle.resetAt = resetAt_;
  cycles_.push_back(cycle);
  // Moves to Done once the requested count is reached; otherwise the caller must send the next
  // reset.
  state_ = static_cast<int>(cycles_.size()) >= options_.cycles ? State::Done : State::NeedReset;
}

}  // namespace measure
