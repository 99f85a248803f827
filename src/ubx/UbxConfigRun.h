// One configuration of a u-blox receiver, without its port: MON-VER first
// (which interface the receiver has), then each command of the plan, each
// waiting for its ACK-ACK or ACK-NAK (and a poll's answer) at most
// kAnswerSeconds; every outcome is listed, a refused command by name. The
// caller writes what is due, feeds the UBX frames it reads (and says when
// anything intact is heard), switches its port's rate when asked, and ticks
// the clock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ubx/UbxConfig.h"

namespace ubx {

class ConfigRun {
 public:
  static constexpr double kAnswerSeconds = 3.0;

  enum class Result { Answered, Acknowledged, Refused, NotSent, NoAnswer, Differs };
  struct Outcome {
    std::string what;  // the command: "CFG-VALSET (RAM): rate 5 Hz"
    Result result;
    std::string detail;  // MON-VER's line; which values differ
  };

  explicit ConfigRun(Settings settings) : settings_(std::move(settings)) {}

  // The whole frame to write now (empty when nothing is due); it counts as
  // written at now.
  std::vector<uint8_t> TakeDue(double now);
  // A UBX frame whose checksum holds, received at now.
  void Frame(uint8_t cls, uint8_t id, const uint8_t* payload, std::size_t n, double now);
  // Anything intact (a line, a frame) received at now.
  void Heard(double now);
  void Tick(double now);
  // Nonzero once a command that changes the serial rate is acknowledged:
  // the caller's port must now run at that rate (asked once).
  int TakeRateSwitch();

  bool Done() const { return phase_ == Phase::Done; }
  // Every command acknowledged, and read back as set.
  bool Passed() const;
  const std::vector<Outcome>& Outcomes() const { return outcomes_; }
  const Version& ReceiverVersion() const { return version_; }

  // "acknowledged", "refused (ACK-NAK)", "no answer within 3 s", MON-VER's
  // line, which values read back differ.
  static std::string ResultText(const Outcome& o);

 private:
  enum class Phase { Version, Poll, Set, Heard, Done };
  void Finish(Result result, std::string detail = {});
  void Next();
  bool Acknowledgement(uint8_t cls, uint8_t id, const uint8_t* p, std::size_t n, bool& ack) const;
  std::vector<uint8_t> Frame(MessageType type, const std::vector<uint8_t>& payload) const;

  Settings settings_;
  Version version_;
  std::vector<Step> steps_;
  std::size_t step_ = 0;
  Phase phase_ = Phase::Version;
  bool due_ = true;         // the phase's frame is still to be written
  double deadline_ = 0;     // of the answer awaited
  bool answered_ = false;   // the poll's (or CFG-VALGET's) answer came
  bool acknowledged_ = false;
  std::vector<uint8_t> answer_;
  int rateSwitch_ = 0;
  double switchedAt_ = 0;
  std::vector<Outcome> outcomes_;
};

}  // namespace ubx
