/*
 * Runs one receiver's test through three phases, Cycles, Static and Done, over a receiver session.
 * Bytes and Tick feed the session, then Follow turns newly settled cycles into event lines and
 * starts the static phase once the session's cycles are done. The static phase ends on the first
 * Tick, or Bytes, at or after staticEnd_. The caller asks ResetDue or NextTick when to act, writes
 * the reset, reports it with ResetSent, and drains the queued lines with TakeEvents. Fail ends the
 * test from any phase, once.
 */
#include "check/ReceiverTest.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace check {
namespace {

std::string Format(const char* format, auto... args) {
  char text[160];
  const int n = std::snprintf(text, sizeof text, format, args...);
  // A negative snprintf result gives an empty string; longer text is cut to 159 characters.
  return std::string(text, n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
}

const char* FixName(measure::FixKind kind) { return kind == measure::FixKind::TwoD ? "2D" : "3D"; }

}  // namespace

// ", RTK fixed, corrections 0.4 s old" while corrections are sent.
std::string ReceiverTest::RtkProgress(double now) const {
  const double age = session_.rtk().CorrectionAge(now);
  // A negative age means no corrections have been sent, so nothing is added.
  if (age < 0) return {};
  return Format(", RTK %s, corrections %.1f s old", measure::RtkModeName(session_.rtk().LastMode()), age);
}

namespace {

}  // namespace

ReceiverTest::ReceiverTest(const Plan& plan, double now) : plan_(plan) {
  session_.SetBaud(plan.baud);
  if (plan.reference) session_.SetReference(*plan.reference);
  std::string why;
  // A start command is needed only with cycles. When it cannot be built, the constructor returns
  // before StartTest with the phase Done.
  if (plan.ttff.cycles > 0 && !BuildStartCommand(plan.set, plan.ttff.start, reset_, why)) {
    Fail(why);
    return;
  }
  session_.StartTest(plan.ttff, now);
  // With no cycles the test goes straight to the static phase, or to Done when staticSeconds is
  // not positive.
  if (plan.ttff.cycles == 0) StartStatic(now);
}

void ReceiverTest::Event(std::string text) { events_.push_back(std::move(text)); }

std::vector<std::string> ReceiverTest::TakeEvents() {
  std::vector<std::string> out;
  out.swap(events_);
  return out;
}

void ReceiverTest::Fail(const std::string& why) {
  // Once done, a later failure changes nothing: the first reason is kept and no second event is
  // queued.
  if (phase_ == Phase::Done) return;
  error_ = why;
  session_.StopTest(0);
  session_.HoldStatistics();
  phase_ = Phase::Done;
  Event("failed: " + why);
}

void ReceiverTest::CorrectionsSent(std::size_t n, double now) {
  session_.CorrectionsSent(n, now);
}

void ReceiverTest::Bytes(const uint8_t* bytes, std::size_t count, double now) {
  // Bytes read after the static session's end (a late wake-up) are not
  // its: it ends first, as a playback of the run ends it at its time.
  if (phase_ == Phase::Static && now >= staticEnd_) Tick(now);
  if (phase_ == Phase::Done) return;
  const measure::RtkMeter& rtk = session_.rtk();
  // Taken before feeding, so the "rtk fixed" event is queued only on the call where the time first
  // appears.
  const bool rtkFixed = rtk.TimeToFixed() >= 0;
  session_.Feed(bytes, count, now);
  if (!rtkFixed && rtk.TimeToFixed() >= 0) Event(Format("rtk fixed after %.2f s", rtk.TimeToFixed()));
  // Checked only once corrections are flowing (age not negative), and latched so the reason is
  // said once.
  if (!rtkTimesAbsent_ && rtk.CorrectionAge(now) >= 0) {
    const std::string why = rtk.TimesAbsent();
    rtkTimesAbsent_ = !why.empty();
    if (rtkTimesAbsent_) Event("rtk: no time to fixed: " + why);
  }
  Follow(now);
}

void ReceiverTest::Follow(double now) {
  if (phase_ != Phase::Cycles) return;
  const auto& cycles = session_.cycles();
  // cyclesReported_ is the index of the first cycle not yet reported; only settled cycles are
  // read.
  for (; cyclesReported_ < session_.SettledCycles(); ++cyclesReported_) {
    const measure::TtffCycle& c = cycles[cyclesReported_];
    if (c.resetIgnored) {
      Event(Format("cycle %d/%d: reset ignored: the %s fix never dropped after it", c.number,
                   plan_.ttff.cycles, FixName(plan_.ttff.fix)));
      continue;
    }
    if (!c.fixed) {
      Event(Format("cycle %d/%d: no %s fix within %.0f s", c.number, plan_.ttff.cycles,
                   FixName(plan_.ttff.fix), c.seconds));
      continue;
    }
    std::string text = Format("cycle %d/%d: fix after %.2f s", c.number, plan_.ttff.cycles, c.seconds);
    if (c.satsUsed >= 0) text += Format(", %d used", c.satsUsed);
    if (c.cn0Top4 >= 0) text += Format(", C/N0 %.1f dB-Hz", c.cn0Top4);
    Event(std::move(text));
  }
  // After this the phase is no longer Cycles, so later calls return at the top.
  if (session_.CyclesDone()) StartStatic(now);
}

void ReceiverTest::StartStatic(double now) {
  if (plan_.staticSeconds <= 0) {
    phase_ = Phase::Done;
    session_.StopTest(now);
    session_.HoldStatistics();
    Event("done");
    return;
  }
  phase_ = Phase::Static;
  staticStart_ = now;
  // E.g. now 100 and staticSeconds 600 give staticEnd_ 700.
  staticEnd_ = now + plan_.staticSeconds;
  Event(Format("standing still for %.0f s", plan_.staticSeconds));
}

void ReceiverTest::Tick(double now) {
  session_.Tick(now);
  Follow(now);
  if (phase_ == Phase::Static && now >= staticEnd_) {
    phase_ = Phase::Done;
    session_.StopTest(now);
    session_.HoldStatistics();
    Event("done");
  }
}

double ReceiverTest::NextTick(double now) const {
  // A pending reset asks for action at once.
  if (ResetDue()) return now;
  double next = session_.NextTick();
  // The static end bounds the session's own time-out; once Done only infinity is returned,
  // whatever the session says.
  if (phase_ == Phase::Static) next = std::min(next, staticEnd_);
  else if (phase_ == Phase::Done) next = std::numeric_limits<double>::infinity();
  return next;
}

const StartCommand* ReceiverTest::ResetDue() const {
  // Resets are written only during the cycles, whatever the session reports afterwards.
  return phase_ == Phase::Cycles && session_.ResetDue() ? &reset_ : nullptr;
}

void ReceiverTest::ResetSent(double now) { session_.ResetSent(now); }

std::string ReceiverTest::Progress(double now) const {
  if (!error_.empty()) return "failed: " + error_;
  const gnss::Fix& fix = session_.view().CurrentFix();
  const std::string state =
      fix.valid ? Format("%s fix, %d used", fix.mode == 2 ? "2D" : "3D", fix.satsUsed)
      : session_.health().Lines() > 0 ? std::string("no fix")
                                     : std::string("no sentences");
  switch (phase_) {
    case Phase::Cycles:
      return Format("cycle %d/%d  %6.1f s  %s  (%s start)", session_.ttff().CurrentCycle(),
                    plan_.ttff.cycles, session_.ttff().Elapsed(now), state.c_str(),
                    StartKindName(plan_.ttff.start));
    case Phase::Static:
      // E.g. "static 120/600 s  3D fix, 9 used" plus the RTK part while corrections flow.
      return Format("static %.0f/%.0f s  %s%s", now - staticStart_, plan_.staticSeconds,
                    state.c_str(), RtkProgress(now).c_str());
    case Phase::Done: break;
  }
  return "done";
}

measure::ReceiverReport ReceiverTest::Report() const {
  measure::ReceiverReport r;
  r.baud = plan_.baud;
  r.commandSet = CommandSetName(plan_.set);
  r.error = error_;
  // ttffRun tells the summary whether to print a TTFF line.
  r.ttffRun = plan_.ttff.cycles > 0;
  r.ttff = plan_.ttff;
  r.cycles = session_.cycles();
  r.staticSeconds = plan_.staticSeconds;
  r.statistics = session_.statistics().Result();
  r.scatter = session_.statistics().Scatter();
  r.cn0Tracks = session_.statistics().Tracks();
  r.health = session_.health().Snapshot();
  r.rtk = session_.rtk().Result();
  return r;
}

}  // namespace check
