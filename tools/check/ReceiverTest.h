// One receiver's test, without its port: the start cycles, then the session
// standing still, fed with the port's bytes stamped with the time they
// arrived. It says when a reset is due; the caller writes it and reports
// when its last byte has left. After a cycle's fix the next reset waits for
// the end of the fix's epoch, whose satellites and signals the cycle keeps.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "gnss/GnssView.h"
#include "measure/FixStatistics.h"
#include "measure/LinkHealth.h"
#include "measure/Report.h"
#include "measure/Ttff.h"
#include "measure/ViewSampling.h"
#include "nmea/LineAssembler.h"
#include "nmea/Satellite.h"
#include "receiver/StartCommands.h"

namespace check {

struct Plan {
  int baud = 4800;
  CommandSet set = CommandSet::Sirf;
  measure::TtffOptions ttff;  // ttff.cycles 0: no start cycles
  double staticSeconds = 0;
  std::optional<measure::Geodetic> reference;
};

class ReceiverTest : private nmea::LineSink {
 public:
  enum class Phase { Cycles, Static, Done };

  // now: host monotonic seconds. The plan's reset must be one the set has.
  ReceiverTest(const Plan& plan, double now);

  // Bytes read from the port; now is when they arrived.
  void Bytes(const uint8_t* bytes, std::size_t count, double now);
  // The clock: time-outs and the end of the static session.
  void Tick(double now);
  // The port failed; the test ends with why.
  void Fail(const std::string& why);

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
  // A cycle's satellites used and C/N0 at the end of its fix's epoch.
  struct AtFix {
    int satsUsed;
    double cn0Top4;
  };
  static constexpr double kFixEpochWait = 2.0;  // seconds

  void LineCompleted(const char* line, std::size_t length) override;
  void FixEpochEnded(const measure::EpochSample& epoch, double now);
  // The cycle just ended without a fix: timed out or its reset ignored.
  void CycleFailed(double now);
  void StartStatic(double now);
  void Event(std::string text);

  Plan plan_;
  Phase phase_ = Phase::Cycles;
  StartCommand reset_;
  measure::TtffRunner runner_;
  measure::FixStatistics statistics_;
  measure::LinkHealth health_;
  measure::HealthTap tap_;
  gnss::GnssView view_;
  CSatellite record_;  // line state of the receive path
  measure::EpochSampler sampler_;
  double now_ = 0;
  double staticStart_ = 0, staticEnd_ = 0;
  // The UTC time (ms of the day) of the epoch under way when the last reset
  // went out: its sentences may still be arriving.
  int64_t staleEpochMs_ = -1;
  // The cycle whose fix's epoch is under way (-1 none), and when it fixed.
  int fixedCycle_ = -1;
  double fixedAt_ = 0;
  std::vector<AtFix> atFix_;
  bool sawLine_ = false;
  std::string error_;
  std::vector<std::string> events_;
};

}  // namespace check
