// One receiver's session on its receive path: the record (CSatellite), the
// GNSS view, link health, the epoch clock, the fix statistics and the TTFF
// runner, fed from the port's bytes in one order. The window, the Test page,
// fixora-replay, fixora-check, the benchmarks and the fuzz targets all go
// through it, so that the same timed bytes give the same figures everywhere.
//
// The framer splits the port's bytes into NMEA lines, binary frames and
// noise; the line is assembled in the record's line state. Order for each
// completed line (all inside Feed):
//   1. observers: LineCompleted (the text as received: list, log)
//   2. the line is scanned once (fields, checksum state)
//   3. epoch clock: a GGA/GNS/RMC with a new UTC time ends the epoch under
//      way, while the view still holds it whole: the fix statistics sample
//      it, a cycle waiting for its fix's epoch takes its satellites and
//      C/N0, link health counts the new epoch, the GNSS view starts it;
//      observers: EpochEnded, EpochStarted
//   4. link health counts the line (kind, checksum)
//   5. the GNSS view reads it (unless its checksum is wrong)
//   6. the record decodes it (GGA, GSA, GSV, RMC of GP); the framer then
//      resets the record's line state
//   7. a fix report (GGA, GNS, RMC, GSA) goes to the TTFF runner, unless
//      it belongs to the epoch that was under way when the reset went out
//   8. observers: LineDispatched
// A binary frame (UBX, RTCM 3, SiRF binary) is counted by link health;
// a UBX frame is then decoded (src/ubx) and read, in this order:
//   1. a navigation message's time of week (iTOW) makes the epoch, as a
//      fix sentence's time does (step 3 above, with the same marks)
//   2. the receiver's state takes MON-VER, MON-RF / MON-HW, NAV-STATUS,
//      ACK-ACK / ACK-NAK (ubx())
//   3. the GNSS view reads it (session/UbxFeed.h; gnss/GnssView.h says
//      which source wins for which value)
//   4. a fix report (NAV-PVT, NAV-SOL, NAV-STATUS) goes to the TTFF
//      runner, as a fix sentence's does
// Each fix report also gives the RTK meter the fix's RTK mode (GGA quality
// 5 / 4, NAV-PVT's carrier solution), and each ended epoch its mode and
// position, so that an RTK receiver's figures come from the same reports.
// then the frame goes to the observers (BinaryFrame). RTCM 3 and SiRF
// binary frames are not decoded.
//
// Epochs of a receiver that sends UBX: once a navigation message came, the
// epochs are its time of week's (the clock's utcMs then holds the GPS time
// of day) and GGA, GNS, RMC start none, so that a receiver sending both
// counts each epoch once; the clock starts its sequence again at the
// change. When kUbxSilentEpochs fix sentence times pass without a
// navigation message, the sentences make the epochs again.
//
// Statistics take whole epochs only: the first epoch of a session (seen in
// part) and the one under way at the end are not counted. While TTFF
// cycles run they take none; they start with the first epoch after the
// last cycle's fix epoch (or at once for a test without cycles, or when a
// test is stopped).
#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "frame/Framer.h"
#include "gnss/GnssView.h"
#include "measure/FixStatistics.h"
#include "measure/LinkHealth.h"
#include "measure/Rtk.h"
#include "measure/Ttff.h"
#include "nmea/EpochClock.h"
#include "nmea/Dispatch.h"
#include "nmea/Satellite.h"
#include "session/UbxFeed.h"
#include "ubx/UbxDecode.h"
#include "ubx/UbxReadings.h"

namespace session {

// What the window and the tools see of the session besides its state.
class SessionObserver {
 public:
  virtual ~SessionObserver() = default;
  // A completed line: every byte as received (NULs included), before any
  // reader has read it.
  virtual void LineCompleted(const char* /*line*/, std::size_t /*length*/) {}
  // After every reader and the record have read the line, the record's
  // line state reset for the next one.
  virtual void LineDispatched(nmea::Dispatch) {}
  // A whole binary frame with an intact checksum, as received (the list
  // shows it as frame::Describe's line).
  virtual void BinaryFrame(const frame::BinaryFrame& /*frame*/) {}
  // Bytes outside any line and frame (and every byte of a line dropped as
  // too long).
  virtual void Noise(std::size_t /*count*/) {}
  // A line dropped because it overflowed the line buffer.
  virtual void LineTooLong() {}
  // An unfinished line dropped because a new '$' began another.
  virtual void LineCut() {}
  // The epoch ended, sampled as the view held it at its end.
  virtual void EpochEnded(const nmea::EpochMark& /*epoch*/, const measure::EpochSample& /*sample*/) {}
  virtual void EpochStarted(const nmea::EpochMark& /*epoch*/) {}
};

class ReceiverSession : private frame::FrameSink, private nmea::LineReader {
 public:
  // The longest wait for the end of a cycle's fix epoch (a receiver whose
  // epoch never ends, e.g. it stops after the fix).
  static constexpr double kFixEpochWait = 2.0;  // seconds
  static constexpr int kUbxSilentEpochs = 3;

  ReceiverSession();  // with a record of its own
  // With the program's one record (the window's), which must outlive it.
  explicit ReceiverSession(CSatellite& record);
  ReceiverSession(const ReceiverSession&) = delete;
  ReceiverSession& operator=(const ReceiverSession&) = delete;
  ~ReceiverSession();

  void SetObserver(SessionObserver* observer) { observer_ = observer; }
  void SetBaud(int baud) { health_.SetBaud(baud); }
  // The statistics' centre for every test (a test's own reference wins).
  void SetReference(const measure::Geodetic& reference);

  // n bytes read from the port at host monotonic time now (seconds); tools
  // without a clock (replay) pass now < 0.
  void Feed(const uint8_t* bytes, std::size_t n, double now);
  // The end of a finite input (a capture read to its end): a binary frame
  // still incomplete is none, and the bytes held for it are read as any
  // others. A port's stream never ends; Feed may follow.
  void Finish();
  // The clock: TTFF time-outs and the wait for a fix's epoch.
  void Tick(double now);
  // The earliest time at which Tick can change anything; infinity when
  // only new bytes can. A caller may sleep until then or until bytes come.
  double NextTick() const;
  // Open Port: record (but its selected port), framer, view, health, epoch
  // clock and statistics start empty; a test's cycles stay.
  void NewSession();
  // n bytes of corrections (RTCM 3 from an NTRIP caster) went to the
  // receiver at now: the first start the RTK clock.
  void CorrectionsSent(std::size_t n, double now) { rtk_.CorrectionsSent(n, now); }

  // A test: TTFF cycles (none when options.cycles is 0), then statistics.
  // Health and statistics start again.
  void StartTest(const measure::TtffOptions& options, double now);
  // Ends the test at now: a cycle under way is not counted; statistics go
  // on (from now if cycles were still running).
  void StopTest(double now);
  // Statistics take no more epochs (a measurement that is over).
  void HoldStatistics() { statisticsFrom_ = std::numeric_limits<double>::infinity(); }
  // A reset is to be written now (a cycle waits for it, and the previous
  // cycle's fix epoch has ended).
  bool ResetDue() const;
  // The reset's last byte left the host at now.
  void ResetSent(double now);
  // The cycles so far, satellites used and C/N0 taken at the end of each
  // fix's epoch once it ended.
  const std::vector<measure::TtffCycle>& cycles() const { return cycles_; }
  // Cycles whose figures are final (the last fix's epoch may still run).
  std::size_t SettledCycles() const { return cycles_.size() - (fixEpochPending_ ? 1 : 0); }
  // The cycles are over and their last fix's epoch ended (or none ran).
  bool CyclesDone() const;

  CSatellite& record() { return record_; }
  const CSatellite& record() const { return record_; }
  const gnss::GnssView& view() const { return view_; }
  const measure::LinkHealth& health() const { return health_; }
  const measure::FixStatistics& statistics() const { return statistics_; }
  const measure::TtffRunner& ttff() const { return ttff_; }
  const measure::RtkMeter& rtk() const { return rtk_; }
  const nmea::EpochClock& clock() const { return clock_; }
  // What UBX said of the receiver itself (firmware, RF front end, TTFF).
  const ubx::ReceiverState& ubx() const { return ubxState_; }
  // A UBX message was read since the session began.
  bool UbxSeen() const { return ubxSeen_; }
  // The epochs come from UBX navigation messages.
  bool UbxEpochs() const { return ubxEpochs_; }

 private:
  // frame::FrameSink
  void Line(const char* line, std::size_t length) override;
  void LineDone() override;
  void Binary(const frame::BinaryFrame& frame) override;
  void Noise(std::size_t count) override;
  void LineTooLong() override;
  void LineCut(std::size_t length) override;
  // nmea::LineReader
  void LineScanned(const char* line, std::size_t length, const nmea::LineScan& scan) override;

  void EpochBegan();
  void EpochEnded(const nmea::EpochMark& epoch);
  void ReportFix();
  void ReadUbx(const ubx::Message& message);
  void UbxTimeOfWeek(uint32_t iTow);
  void NmeaEpochTime(int32_t utcMs);
  void SettleFixEpoch(const measure::EpochSample& sample, double now);
  void SyncCycles();

  std::unique_ptr<CSatellite> ownRecord_;
  CSatellite& record_;
  frame::Framer framer_{{record_.lineActive, record_.lineLength, record_.lineBuf, CSatellite::LineCapacity}};
  gnss::GnssView view_;
  measure::LinkHealth health_;
  nmea::EpochClock clock_;
  measure::FixStatistics statistics_;
  measure::TtffRunner ttff_;
  measure::RtkMeter rtk_;
  SessionObserver* observer_ = nullptr;
  std::optional<measure::Geodetic> reference_;

  double now_ = 0;
  nmea::Dispatch dispatched_ = nmea::Dispatch::NotDecoded;  // the line being dispatched
  bool reportsFix_ = false;
  // Statistics take whole epochs that started at or after this time.
  double statisticsFrom_ = -std::numeric_limits<double>::infinity();
  // The UTC time of the epoch under way when the last reset went out (-1
  // none): its sentences may still be arriving and tell nothing of the reset.
  int32_t staleEpochMs_ = -1;
  std::vector<measure::TtffCycle> cycles_;
  bool fixEpochPending_ = false;  // the last cycle's fix epoch still runs
  double fixedAt_ = 0;
  measure::EpochSample sample_;  // scratch: the epoch that just ended

  UbxFeed ubxFeed_;
  ubx::ReceiverState ubxState_;
  ubx::Message ubxMessage_;  // scratch: the frame being read
  bool ubxSeen_ = false;
  bool ubxEpochs_ = false;
  int nmeaTimesWithoutUbx_ = 0;
  int32_t lastNmeaTime_ = -1;
};

}  // namespace session
