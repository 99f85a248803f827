// The simulated receiver without its port: it obeys the commands of its
// command set, keeps its output settings and line rate, and queues what it
// transmits each second (the scenario's sentences or a recorded capture).
// After a reset its first epoch reports no fix, as a receiver starting again.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/SimBinary.h"
#include "sim/SimCommands.h"
#include "sim/SimReplay.h"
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
};

// The line the receiver's operator sees when a start has led to its first
// fix: "fix after 31.42 s, cold".
std::string FixNote(double seconds, StartKind kind);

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
  // fix note timed from the start to now; else empty.
  std::string Sent(std::size_t count, double now);
  const std::string& Output() const { return output_; }
  int Baud() const { return baud_; }
  int Rate(int message) const { return rates_[static_cast<std::size_t>(message)]; }
  bool Checksum(int message) const { return checksum_[static_cast<std::size_t>(message)]; }
  const Scenario& World() const { return scenario_; }

 private:
  void TextLine(std::string_view line) override;
  void Frame(const uint8_t* payload, std::size_t length) override;
  void UbxFrame(uint8_t cls, uint8_t id, const uint8_t* payload, std::size_t length) override;
  void Apply(const Command& c);
  void Restart(ResetKind kind);
  void DefaultOutput();
  bool Wanted(int message) const;
  void QueueScenario(int64_t utcSecond, int millis);
  void QueueSentences(const EpochState& e);
  std::string StartText() const;
  void QueueReplay();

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
  InputSplitter splitter_;
  std::string output_;
};

}  // namespace sim
