#include "measure/Ttff.h"

namespace measure {

const char* FixKindName(FixKind kind) { return kind == FixKind::TwoD ? "2d" : "3d"; }

bool FixMeets(const FixEvent& fix, FixKind kind) {
  if (!fix.valid) return false;
  return kind == FixKind::ThreeD ? fix.mode == 3 : fix.mode == 2 || fix.mode == 3;
}

void TtffRunner::Start() {
  cycles_.clear();
  state_ = options_.cycles > 0 ? State::NeedReset : State::Done;
}

void TtffRunner::Stop() {
  if (state_ != State::Idle) state_ = State::Done;
}

void TtffRunner::ResetSent(double now) {
  if (state_ != State::NeedReset) return;
  resetAt_ = now;
  state_ = State::Waiting;
}

bool TtffRunner::Fix(const FixEvent& fix) {
  // Bytes that arrived before the reset went out tell nothing about it.
  if (state_ != State::Waiting || fix.time < resetAt_ || !FixMeets(fix, options_.fix))
    return false;
  if (fix.time - resetAt_ > options_.timeoutSeconds) return Tick(fix.time);
  TtffCycle cycle;
  cycle.fixed = true;
  cycle.seconds = fix.time - resetAt_;
  cycle.satsUsed = fix.satsUsed;
  cycle.cn0Top4 = fix.cn0Top4;
  EndCycle(cycle);
  return true;
}

bool TtffRunner::Tick(double now) {
  if (state_ != State::Waiting || now - resetAt_ <= options_.timeoutSeconds) return false;
  TtffCycle cycle;
  cycle.seconds = options_.timeoutSeconds;
  EndCycle(cycle);
  return true;
}

void TtffRunner::EndCycle(TtffCycle cycle) {
  cycle.number = static_cast<int>(cycles_.size()) + 1;
  cycle.resetAt = resetAt_;
  cycles_.push_back(cycle);
  state_ = static_cast<int>(cycles_.size()) >= options_.cycles ? State::Done : State::NeedReset;
}

}  // namespace measure
