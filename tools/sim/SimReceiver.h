// The simulated receiver without its port: it obeys the commands of its
// command set, keeps its output settings and line rate, and queues what it
// transmits each second (the scenario's sentences or a recorded capture).
// After a reset its first epoch reports no fix, as a receiver starting again.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sim/SimBinary.h"
#include "sim/SimCommands.h"
#include "sim/SimReplay.h"
#include "sim/SimRtk.h"
#include "sim/SimScenario.h"

namespace sim {

struct ReceiverConfig {
  CommandSet set = CommandSet::Sirf;
  int baud = 4800;
  uint64_t seed = 1;
  double acquireFactor = 1.0;  // scales the drawn acquisition times
  ReplayReader* replay = nullptr;  // not owned; null: the generated scenario
  Gnss gnss = Gnss::Multi;
  Motion motion;
  Protocol protocol = Protocol::Nmea;
  int rate = 1;  // epochs per second at power-on: 1, 2, 5 or 10
  // The UBX protocol version MON-VER reports; from 27 on the receiver has
  // the key/value configuration (CFG-VALSET, CFG-VALGET), below it only the
  // legacy messages.
  double ubxProtocol = 27.31;
  double rtkFactor = 1.0;  // scales the drawn RTK delays
};

// The UBX output messages a u-blox receiver sends per navigation solution,
// in the order of ubx::kOutputMessages: NAV-PVT, NAV-SAT, NAV-SIG, NAV-DOP,
// NAV-STATUS.
inline constexpr std::size_t kUbxNavCount = 5;

// The line the receiver's operator sees when a start has led to its first
// fix: "fix after 31.42 s, cold".
std::string FixNote(double seconds, StartKind kind);
// When corrections have led to RTK fixed: "rtk fixed after 6.31 s", timed
// from the first frame of the corrections' run to the end of the first
// message reporting it.
std::string RtkNote(double seconds);

// The version the receiver reports, and the firmware text line it sends at
// start and after each reset (none for the binary set, which answers the
// version query instead, nor for the ubx, mtk and casic sets).
std::string_view FirmwareVersion(CommandSet set);
std::string FirmwareLine(CommandSet set);

class Receiver : private InputSplitter::Sink {
 public:
  // A rate change takes effect at the first epoch this long after the
  // command, so that the sentences in between still go out at the old rate.
  static constexpr double kBaudSwitchDelay = 1.0;

  Receiver(const ReceiverConfig& config, double now);

  // Bytes received at the receiver's own rate.
  void Receive(const uint8_t* bytes, std::size_t count, double now);
  // Bytes received at another rate are garbage: any half-received command
  // is lost with them.
  void LoseInput() { splitter_.Reset(); }

  // Once per epoch (a whole UTC second and, at higher output rates, its
  // millis): applies a pending rate change and queues the epoch's
  // sentences, unless the previous output has not gone out yet (a receiver
  // whose line is too slow for its output skips that epoch).
  void Epoch(int64_t utcSecond, double now, int millis = 0);

  // The bytes waiting to go out, oldest first; the line removes what it sent
  // through Sent.
  std::string& Output() { return output_; }
  // count bytes of the output have left at time now. When they complete the
  // first sentence that reports a fix since the last start, returns the
  // fix note timed from the start to now, when they complete the first
  // message reporting RTK fixed since the corrections began, the RTK note
  // (both: one per line); else empty.
  std::string Sent(std::size_t count, double now);
  const std::string& Output() const { return output_; }
  int Baud() const { return baud_; }
  // Epochs per second: the measurement rate, which CFG-RATE and the
  // CFG-RATE-MEAS key change.
  int EpochsPerSecond() const { return 1000 / measPeriodMs_; }
  int UbxRate(std::size_t navMessage) const { return navRates_[navMessage]; }
  bool SystemOn(System system) const { return systemOn_[static_cast<std::size_t>(system)]; }
  int Rate(int message) const { return rates_[static_cast<std::size_t>(message)]; }
  bool Checksum(int message) const { return checksum_[static_cast<std::size_t>(message)]; }
  const Scenario& World() const { return scenario_; }
  const Rtk& Corrections() const { return rtk_; }

 private:
  void TextLine(std::string_view line) override;
  void Frame(const uint8_t* payload, std::size_t length) override;
  void UbxFrame(uint8_t cls, uint8_t id, const uint8_t* payload, std::size_t length) override;
  // u-blox configuration (SimUbxReceiver.cpp): true when the message is
  // obeyed (ACK-ACK), false when refused (ACK-NAK); poll answers are queued.
  bool Configure(uint8_t id, const uint8_t* p, std::size_t n);
  bool ValueSet(const uint8_t* p, std::size_t n);
  bool ValueGet(const uint8_t* p, std::size_t n);
  bool SetRate(const uint8_t* p, std::size_t n);
  bool SetMessage(const uint8_t* p, std::size_t n);
  bool SetPort(const uint8_t* p, std::size_t n);
  bool SetGnss(const uint8_t* p, std::size_t n);
  // A key's value now; false for a key the receiver does not have.
  bool KeyValue(uint32_t key, uint64_t& value) const;
  // Checks (apply false) or applies one key's value.
  bool KeySet(uint32_t key, uint64_t value, bool apply);
  void DefaultUbxOutput();
  void QueueUbx(const EpochState& e);
  std::string MonVer() const;  void Apply(const Command& c);
  void Restart(ResetKind kind);
  void DefaultOutput();
  bool Wanted(int message) const;
  void QueueScenario(int64_t utcSecond, int millis);
  void QueueSentences(const EpochState& e);
  std::string StartText() const;
  void QueueReplay();
  // After a message reporting e's fix was queued: marks the first RTK fixed.
  void NoteRtk(const EpochState& e);

  CommandSet set_;
  Gnss gnss_;
  Protocol protocol_;
  int baud_;
  int pendingBaud_ = 0;
  double pendingSince_ = 0;
  double now_ = 0;
  Scenario scenario_;
  ReplayReader* replay_;
  std::string group_;  // the replay's group of this second
  // End of the first fix sentence in output_ after a start; npos when none
  // is queued (or the fix has been reported).
  std::size_t fixMark_ = std::string::npos;
  bool fixPending_ = true;
  bool restarting_ = false;  // reset: the next epoch reports no fix
  int64_t firstEpoch_ = -1;
  int64_t epoch_ = 0;
  std::array<int, kMessageCount> rates_{};
  std::array<bool, kMessageCount> checksum_{};
  std::array<bool, kMessageCount> pollOnce_{};
  // u-blox settings: NAV message rates per solution (0 off), measurement
  // period, the systems tracked and the protocols UART1 sends.
  double ubxProtocol_;
  std::array<int, kUbxNavCount> navRates_{};
  int measPeriodMs_ = 1000;
  std::array<bool, 4> systemOn_{true, true, true, true};
  bool outUbx_ = true, outNmea_ = true;
  std::map<uint32_t, uint64_t> otherPorts_;  // message rates of ports Fixora is not on
  int64_t solutions_ = 0;
  double firstFixAt_ = -1;  // when the first epoch with a fix after the last start came
  InputSplitter splitter_;
  std::string output_;
  Rtk rtk_;
  double rtkRun_ = -1;       // the run of corrections the note is for
  bool rtkPending_ = false;  // its RTK fixed not yet queued
  std::size_t rtkMark_ = std::string::npos;  // end of that message in output_
};

}  // namespace sim
