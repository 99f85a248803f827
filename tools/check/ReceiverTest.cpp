#include "check/ReceiverTest.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace check {
namespace {

std::string Format(const char* format, auto... args) {
  char text[160];
  const int n = std::snprintf(text, sizeof text, format, args...);
  return std::string(text, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
}

int64_t TimeMs(const gnss::UtcTime& t) {
  if (!t.HasTime()) return -1;
  return ((t.hour * 60 + t.minute) * 60 + t.second) * int64_t{1000} + t.millis;
}

const char* FixName(measure::FixKind kind) { return kind == measure::FixKind::TwoD ? "2D" : "3D"; }

}  // namespace

ReceiverTest::ReceiverTest(const Plan& plan, double now)
    : plan_(plan), runner_(plan.ttff), tap_(health_, *this), now_(now) {
  health_.SetBaud(plan.baud);
  if (plan.reference) statistics_.SetReference(*plan.reference);
  std::string why;
  if (plan.ttff.cycles > 0 && BuildStartCommand(plan.set, plan.ttff.start, reset_, why)) {
    runner_.Start();
  } else {
    if (plan.ttff.cycles > 0) Fail(why);
    else StartStatic(now);
  }
}

void ReceiverTest::Event(std::string text) { events_.push_back(std::move(text)); }

std::vector<std::string> ReceiverTest::TakeEvents() {
  std::vector<std::string> out;
  out.swap(events_);
  return out;
}

void ReceiverTest::Fail(const std::string& why) {
  if (phase_ == Phase::Done) return;
  error_ = why;
  runner_.Stop();
  phase_ = Phase::Done;
  Event("failed: " + why);
}

void ReceiverTest::Bytes(const uint8_t* bytes, std::size_t count, double now) {
  now_ = now;
  view_.SetNow(static_cast<int64_t>(std::llround(now * 1000.0)));
  health_.Chunk(count, now);
  nmea::AssembleBytes(record_, bytes, count, tap_);
}

void ReceiverTest::LineCompleted(const char* line, std::size_t length) {
  sawLine_ = true;
  if (sampler_.BeforeLine(line, length, view_, now_)) {
    if (runner_.EpochEnded(measure::EpochMeets(sampler_.Epoch(), plan_.ttff.fix), now_))
      CycleFailed(now_);
    if (fixedCycle_ >= 0) FixEpochEnded(sampler_.Epoch(), now_);
    else if (phase_ == Phase::Static && sampler_.Epoch().time >= staticStart_)
      statistics_.Add(sampler_.Epoch());
  }
  view_.FeedLine(line, length);
  if (!measure::ReportsFix(line, length) ||
      runner_.state() != measure::TtffRunner::State::Waiting)
    return;
  // Sentences of the epoch under way at the reset still come from before it.
  if (staleEpochMs_ >= 0 && TimeMs(view_.CurrentFix().time) == staleEpochMs_) return;
  if (!runner_.Fix(measure::FixFromView(view_, now_))) return;
  fixedCycle_ = static_cast<int>(runner_.cycles().size()) - 1;
  fixedAt_ = now_;
}

void ReceiverTest::FixEpochEnded(const measure::EpochSample& epoch, double now) {
  const measure::TtffCycle& c = runner_.cycles()[static_cast<std::size_t>(fixedCycle_)];
  AtFix at{epoch.satsUsed >= 0 ? epoch.satsUsed : c.satsUsed, measure::MeanOfStrongestFour(epoch)};
  if (at.cn0Top4 < 0) at.cn0Top4 = c.cn0Top4;
  atFix_.resize(runner_.cycles().size(), AtFix{-1, -1});
  atFix_[static_cast<std::size_t>(fixedCycle_)] = at;
  fixedCycle_ = -1;

  std::string text = Format("cycle %d/%d: fix after %.2f s", c.number, plan_.ttff.cycles, c.seconds);
  if (at.satsUsed >= 0) text += Format(", %d used", at.satsUsed);
  if (at.cn0Top4 >= 0) text += Format(", C/N0 %.1f dB-Hz", at.cn0Top4);
  Event(std::move(text));
  if (runner_.state() == measure::TtffRunner::State::Done) StartStatic(now);
}

void ReceiverTest::CycleFailed(double now) {
  const measure::TtffCycle& c = runner_.cycles().back();
  if (c.resetIgnored)
    Event(Format("cycle %d/%d: reset ignored: the %s fix never dropped after it", c.number,
                 plan_.ttff.cycles, FixName(plan_.ttff.fix)));
  else
    Event(Format("cycle %d/%d: no %s fix within %.0f s", c.number, plan_.ttff.cycles,
                 FixName(plan_.ttff.fix), c.seconds));
  if (runner_.state() == measure::TtffRunner::State::Done) StartStatic(now);
}

void ReceiverTest::StartStatic(double now) {
  if (plan_.staticSeconds <= 0) {
    phase_ = Phase::Done;
    Event("done");
    return;
  }
  phase_ = Phase::Static;
  staticStart_ = now;
  staticEnd_ = now + plan_.staticSeconds;
  statistics_.Clear();
  Event(Format("standing still for %.0f s", plan_.staticSeconds));
}

void ReceiverTest::Tick(double now) {
  now_ = std::max(now_, now);
  if (fixedCycle_ >= 0 && now - fixedAt_ >= kFixEpochWait) {
    measure::EpochSample epoch;
    measure::SampleView(view_, fixedAt_, epoch);
    FixEpochEnded(epoch, now);
  }
  if (phase_ == Phase::Cycles && runner_.Tick(now)) CycleFailed(now);
  if (phase_ == Phase::Static && now >= staticEnd_) {
    phase_ = Phase::Done;
    Event("done");
  }
}

const StartCommand* ReceiverTest::ResetDue() const {
  return phase_ == Phase::Cycles && fixedCycle_ < 0 &&
                 runner_.state() == measure::TtffRunner::State::NeedReset
             ? &reset_
             : nullptr;
}

void ReceiverTest::ResetSent(double now) {
  staleEpochMs_ = TimeMs(view_.CurrentFix().time);
  runner_.ResetSent(now);
}

std::string ReceiverTest::Progress(double now) const {
  if (!error_.empty()) return "failed: " + error_;
  const gnss::Fix& fix = view_.CurrentFix();
  const std::string state =
      fix.valid ? Format("%s fix, %d used", fix.mode == 2 ? "2D" : "3D", fix.satsUsed)
      : sawLine_ ? std::string("no fix")
                                     : std::string("no sentences");
  switch (phase_) {
    case Phase::Cycles:
      return Format("cycle %d/%d  %6.1f s  %s  (%s start)", runner_.CurrentCycle(),
                    plan_.ttff.cycles, runner_.Elapsed(now), state.c_str(),
                    StartKindName(plan_.ttff.start));
    case Phase::Static:
      return Format("static %.0f/%.0f s  %s", now - staticStart_, plan_.staticSeconds,
                    state.c_str());
    case Phase::Done: break;
  }
  return "done";
}

measure::ReceiverReport ReceiverTest::Report() const {
  measure::ReceiverReport r;
  r.baud = plan_.baud;
  r.commandSet = CommandSetName(plan_.set);
  r.error = error_;
  r.ttffRun = plan_.ttff.cycles > 0;
  r.ttff = plan_.ttff;
  r.cycles = runner_.cycles();
  for (std::size_t i = 0; i < atFix_.size() && i < r.cycles.size(); ++i) {
    if (atFix_[i].satsUsed >= 0) r.cycles[i].satsUsed = atFix_[i].satsUsed;
    if (atFix_[i].cn0Top4 >= 0) r.cycles[i].cn0Top4 = atFix_[i].cn0Top4;
  }
  r.staticSeconds = plan_.staticSeconds;
  r.statistics = statistics_.Result();
  r.scatter = statistics_.Scatter();
  r.cn0Tracks = statistics_.Tracks();
  r.health = health_.Snapshot();
  return r;
}

}  // namespace check
