#include "session/ReceiverSession.h"

#include <algorithm>
#include <cmath>

#include "measure/ViewSampling.h"

namespace session {

namespace {

// std::llround of a time in milliseconds at or after 0, without the
// library call for the usual value: half away from zero.
int64_t RoundMs(double ms) {
  if (!(ms < 0x1p62)) return std::llround(ms);
  const auto whole = static_cast<int64_t>(ms);  // towards zero, exact from 2^52 on
  return ms - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

}  // namespace

ReceiverSession::ReceiverSession() : ownRecord_(std::make_unique<CSatellite>()), record_(*ownRecord_) {}

ReceiverSession::ReceiverSession(CSatellite& record) : record_(record) {}

ReceiverSession::~ReceiverSession() = default;

void ReceiverSession::Feed(const uint8_t* bytes, std::size_t n, double now) {
  now_ = now;
  health_.Chunk(n, now);
  if (now >= 0) view_.SetNow(RoundMs(now * 1000.0));
  framer_.Feed(bytes, n, *this);
}

void ReceiverSession::Finish() { framer_.Finish(*this); }

void ReceiverSession::NewSession() {
  const uint16_t port = record_.selectedPort;  // the window's choice, not the receiver's data
  record_ = CSatellite();
  record_.selectedPort = port;
  framer_.Reset();
  view_.Clear();
  health_.Clear();
  clock_.Clear();
  statistics_.Clear();
  rtk_.Clear();
  staleEpochMs_ = -1;
  reportsFix_ = false;
  ubxFeed_.Clear();
  ubxState_.Clear();
  ubxSeen_ = false;
  ubxEpochs_ = false;
  nmeaTimesWithoutUbx_ = 0;
  lastNmeaTime_ = -1;
  if (!ttff_.Running()) statisticsFrom_ = -std::numeric_limits<double>::infinity();
}

// --- the line, in the documented order ----------------------------------------

// Steps 1 to 6 but the reset, which the framer does once this returns.
void ReceiverSession::Line(const char* line, std::size_t length) {
  if (observer_ != nullptr) observer_->LineCompleted(line, length);
  dispatched_ = nmea::DispatchLine(record_, line, length, this);
}

void ReceiverSession::LineScanned(const char* line, std::size_t length, const nmea::LineScan& scan) {
  const int32_t utcMs = nmea::EpochTimeMs(line, scan);
  NmeaEpochTime(utcMs);
  health_.Line(line, length, scan);
  if (scan.checksum != nmea::ChecksumState::Wrong) view_.Decode(line, scan, utcMs);
  reportsFix_ = measure::ReportsFix(line, scan);
}

void ReceiverSession::LineDone() {
  if (reportsFix_) ReportFix();
  reportsFix_ = false;
  if (observer_ != nullptr) observer_->LineDispatched(dispatched_);
}

// Step 3 of a line: its time, if it carries one, may start an epoch.
void ReceiverSession::NmeaEpochTime(int32_t utcMs) {
  if (utcMs < 0) return;  // a line without an epoch's time
  if (ubxEpochs_) {
    if (utcMs == lastNmeaTime_) return;
    lastNmeaTime_ = utcMs;
    if (++nmeaTimesWithoutUbx_ <= kUbxSilentEpochs) return;
    // UBX went silent: the sentences make the epochs and the fix again.
    ubxEpochs_ = false;
    clock_.NewTimeBase();
    view_.EndBinary();
  }
  if (clock_.Time(utcMs, now_)) EpochBegan();
}

void ReceiverSession::UbxTimeOfWeek(uint32_t iTow) {
  constexpr uint32_t kMsPerDay = 86'400'000;
  if (!ubxEpochs_) {
    ubxEpochs_ = true;
    clock_.NewTimeBase();
  }
  nmeaTimesWithoutUbx_ = 0;
  if (clock_.Time(static_cast<int32_t>(iTow % kMsPerDay), now_)) EpochBegan();
}

void ReceiverSession::EpochBegan() {
  if (clock_.Previous().number > 0) EpochEnded(clock_.Previous());
  health_.Epoch(clock_.Current());
  view_.EpochStarted(clock_.Current());
  staleEpochMs_ = -1;  // the epoch under way at the reset is over
  if (observer_ != nullptr) observer_->EpochStarted(clock_.Current());
}

namespace {

measure::RtkMode RtkModeOf(const gnss::Fix& fix) {
  if (!fix.valid) return measure::RtkMode::None;
  if (fix.quality == gnss::Quality::RtkFixed) return measure::RtkMode::Fixed;
  return fix.quality == gnss::Quality::RtkFloat ? measure::RtkMode::Float : measure::RtkMode::None;
}

}  // namespace

void ReceiverSession::ReportFix() {
  rtk_.FixReport(RtkModeOf(view_.CurrentFix()), now_, clock_.Started() ? clock_.Current().startedAt : -1);
  if (staleEpochMs_ < 0 && ttff_.state() == measure::TtffRunner::State::Waiting &&
      ttff_.Fix(measure::FixFromView(view_, now_))) {
    SyncCycles();
    fixEpochPending_ = true;
    fixedAt_ = now_;
  }
}

void ReceiverSession::Binary(const frame::BinaryFrame& frame) {
  health_.BinaryFrame();
  if (frame.protocol == frame::Protocol::Ubx && ubx::Decode(frame, ubxMessage_)) ReadUbx(ubxMessage_);
  if (observer_ != nullptr) observer_->BinaryFrame(frame);
}

void ReceiverSession::ReadUbx(const ubx::Message& message) {
  ubxSeen_ = true;
  if (message.HasTimeOfWeek()) UbxTimeOfWeek(message.TimeOfWeek());
  ubxState_.Take(message);
  if (ubxFeed_.Feed(message, view_)) ReportFix();
}

void ReceiverSession::Noise(std::size_t count) {
  health_.Noise(count);
  if (observer_ != nullptr) observer_->Noise(count);
}

void ReceiverSession::LineTooLong() {
  health_.TooLong();
  if (observer_ != nullptr) observer_->LineTooLong();
}

void ReceiverSession::LineCut(std::size_t /*length*/) {
  health_.LineCut();
  if (observer_ != nullptr) observer_->LineCut();
}

void ReceiverSession::EpochEnded(const nmea::EpochMark& epoch) {
  measure::SampleView(view_, epoch.startedAt, sample_);
  rtk_.EpochEnded(RtkModeOf(view_.CurrentFix()), sample_.position, epoch.startedAt);
  if (fixEpochPending_) SettleFixEpoch(sample_, now_);
  else if (epoch.number > 1 && epoch.startedAt >= statisticsFrom_) statistics_.Add(sample_);
  // A reset that shows no effect within a few epochs fails its cycle.
  if (ttff_.state() == measure::TtffRunner::State::Waiting &&
      ttff_.EpochEnded(measure::EpochMeets(sample_, ttff_.options().fix), now_)) {
    SyncCycles();
    if (CyclesDone()) statisticsFrom_ = now_;
  }
  if (observer_ != nullptr) observer_->EpochEnded(epoch, sample_);
}

// --- tests --------------------------------------------------------------------

void ReceiverSession::SetReference(const measure::Geodetic& reference) {
  reference_ = reference;
  statistics_.SetReference(reference);
}

void ReceiverSession::StartTest(const measure::TtffOptions& options, double now) {
  ttff_ = measure::TtffRunner(options);
  ttff_.Start();
  cycles_.clear();
  fixEpochPending_ = false;
  staleEpochMs_ = -1;
  health_.Clear();
  statistics_ = measure::FixStatistics();
  if (options.reference) statistics_.SetReference(*options.reference);
  else if (reference_) statistics_.SetReference(*reference_);
  statisticsFrom_ = options.cycles > 0 ? std::numeric_limits<double>::infinity() : now;
}

void ReceiverSession::StopTest(double now) {
  ttff_.Stop();
  fixEpochPending_ = false;
  statisticsFrom_ = std::min(statisticsFrom_, now);
}

bool ReceiverSession::ResetDue() const {
  return ttff_.state() == measure::TtffRunner::State::NeedReset && !fixEpochPending_;
}

void ReceiverSession::ResetSent(double now) {
  if (!ResetDue()) return;
  staleEpochMs_ = clock_.Current().utcMs;
  ttff_.ResetSent(now);
}

bool ReceiverSession::CyclesDone() const {
  return ttff_.state() == measure::TtffRunner::State::Done && !fixEpochPending_;
}

void ReceiverSession::Tick(double now) {
  if (fixEpochPending_ && now - fixedAt_ >= kFixEpochWait) {
    measure::SampleView(view_, fixedAt_, sample_);
    SettleFixEpoch(sample_, now);
  }
  if (ttff_.Running() && ttff_.Tick(now)) {
    SyncCycles();
    if (CyclesDone()) statisticsFrom_ = now;
  }
}

double ReceiverSession::NextTick() const {
  double next = ttff_.NextTick();
  if (fixEpochPending_) next = std::min(next, fixedAt_ + kFixEpochWait);
  return next;
}

void ReceiverSession::SettleFixEpoch(const measure::EpochSample& sample, double now) {
  fixEpochPending_ = false;
  measure::TtffCycle& c = cycles_.back();
  if (sample.satsUsed >= 0) c.satsUsed = sample.satsUsed;
  const double cn0 = measure::MeanOfStrongestFour(sample);
  if (cn0 >= 0) c.cn0Top4 = cn0;
  if (CyclesDone()) statisticsFrom_ = now;
}

void ReceiverSession::SyncCycles() {
  const auto& ran = ttff_.cycles();
  while (cycles_.size() < ran.size()) cycles_.push_back(ran[cycles_.size()]);
}

}  // namespace session
