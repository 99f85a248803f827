// One receiver's test, without its port: the start cycles, then the session
// standing still, fed with the port's bytes stamped with the time they
// arrived, through a receiver session (which keeps the TTFF rules: the
// epoch under way at a reset, the wait for the end of a fix's epoch). It
// says when a reset is due; the caller writes it and reports when its last
// byte has left.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "measure/Report.h"
#include "measure/Ttff.h"
#include "ntrip/NtripClient.h"
#include "receiver/StartCommands.h"
#include "session/ReceiverSession.h"

namespace check {

struct Plan {
  int baud = 4800;
  CommandSet set = CommandSet::Sirf;
  measure::TtffOptions ttff;  // ttff.cycles 0: no start cycles
  double staticSeconds = 0;
  std::optional<measure::Geodetic> reference;
  // RTK corrections from an NTRIP caster for the whole run; none when unset.
  std::optional<ntrip::ClientOptions> ntrip;
};

class ReceiverTest {
 public:
  enum class Phase { Cycles, Static, Done };

  // now: host monotonic seconds. The plan's reset must be one the set has.
  ReceiverTest(const Plan& plan, double now);

  // Bytes read from the port; now is when they arrived. Bytes that arrived
  // after the test ended (its static session included) count for nothing.
  void Bytes(const uint8_t* bytes, std::size_t count, double now);
  // The clock: time-outs and the end of the static session.
  void Tick(double now);
  // When Tick or ResetDue next has something to do without new bytes:
  // now when a reset is due, infinity when only bytes can change anything.
  double NextTick(double now) const;
  // The port failed; the test ends with why.
  void Fail(const std::string& why);
  // n bytes of corrections went to the receiver at now.
  void CorrectionsSent(std::size_t n, double now);
  // The corrections' client changed state: its line, once per change.
  void CorrectionsState(const std::string& line) { Event(line); }
  // The receiver's current fix, for the caster's GGA.
  const gnss::Fix& CurrentFix() const { return session_.view().CurrentFix(); }

  // The reset to write now, or nullptr.
  const StartCommand* ResetDue() const;
  // The reset's last byte left the host at now.
  void ResetSent(double now);

  Phase phase() const { return phase_; }
  // One line: cycle, seconds elapsed and state.
  std::string Progress(double now) const;
  // What happened since the last call, one line each (a cycle's result, the
  // start and end of the static session).
  std::vector<std::string> TakeEvents();

  // The receiver's part of the report, criteria not yet evaluated.
  measure::ReceiverReport Report() const;

 private:
  // Events for the cycles the session settled, and the static session once
  // the cycles are over.
  void Follow(double now);
  void StartStatic(double now);
  std::string RtkProgress(double now) const;
  void Event(std::string text);

  Plan plan_;
  Phase phase_ = Phase::Cycles;
  StartCommand reset_;
  session::ReceiverSession session_;
  double staticStart_ = 0, staticEnd_ = 0;
  std::size_t cyclesReported_ = 0;
  bool rtkTimesAbsent_ = false;  // said why the RTK times are absent
  std::string error_;
  std::vector<std::string> events_;
};

}  // namespace check
