#include "sim/SimReceiver.h"

#include <algorithm>
#include <cstdio>

namespace sim {
namespace {

int MessageOf(std::string_view line) {
  if (line.size() < 6 || line[0] != '$') return -1;
  for (int m = 0; m < kMessageCount; ++m)
    if (line.substr(3, 3) == MessageName(m)) return m;
  return -1;
}

StartKind StartFor(ResetKind kind) {
  switch (kind) {
    case ResetKind::Hot: return StartKind::Hot;
    case ResetKind::Warm: return StartKind::Warm;
    default: return StartKind::Cold;
  }
}

}  // namespace

std::string FixNote(double seconds, StartKind kind) {
  char text[64];
  std::snprintf(text, sizeof text, "fix after %.2f s, %s", seconds, StartName(kind));
  return text;
}

std::string RtkNote(double seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "rtk fixed after %.2f s", seconds);
  return text;
}

std::string_view FirmwareVersion(CommandSet set) {
  switch (set) {
    case CommandSet::Sirf: return "GSW3-SIM 2.4.1";
    case CommandSet::Nemerix: return "NMX-SIM 2.1.6";
    case CommandSet::Binary: return "BIN-SIM 1.0.2";
    case CommandSet::Ubx: return "UBX-SIM 1.00";
    case CommandSet::Mtk: return "MTK-SIM 1.0";
    case CommandSet::Casic: return "CASIC-SIM 1.0";
  }
  return {};
}

std::string FirmwareLine(CommandSet set) {
  std::string line;
  const std::string version(FirmwareVersion(set));
  if (set == CommandSet::Sirf) AppendSentence(line, "PSRFTX,Version " + version);
  if (set == CommandSet::Nemerix)
    AppendSentence(line, "PNMRX603,Version " + version + ",Clk 16.368MHz");
  return line;
}

Receiver::Receiver(const ReceiverConfig& config, double now)
    : set_(config.set), gnss_(config.gnss), protocol_(config.protocol), baud_(config.baud),
      now_(now), scenario_(config.seed, config.acquireFactor, now, config.gnss, config.motion),
      replay_(config.replay), ubxProtocol_(config.ubxProtocol),
      measPeriodMs_(1000 / std::max(1, config.rate)), rtk_(config.seed, config.rtkFactor) {
  DefaultOutput();
  output_ = StartText();
}

// A receiver switched to SiRF binary sends no text at all.
std::string Receiver::StartText() const {
  return protocol_ == Protocol::SirfBinary ? std::string() : FirmwareLine(set_);
}

void Receiver::DefaultOutput() {
  rates_ = {1, 0, 1, 1, 1, 0};
  checksum_.fill(true);
  pollOnce_.fill(false);
  DefaultUbxOutput();
}

void Receiver::Receive(const uint8_t* bytes, std::size_t count, double now) {
  now_ = now;
  splitter_.Feed(bytes, count, *this);
  rtk_.Receive(bytes, count, now);
}

void Receiver::TextLine(std::string_view line) {
  if (set_ == CommandSet::Sirf) Apply(ParseSirf(line));
  if (set_ == CommandSet::Nemerix) Apply(ParseNemerix(line));
  if (set_ == CommandSet::Mtk) Apply(ParseMtk(line));
  if (set_ == CommandSet::Casic) Apply(ParseCasic(line));
}

void Receiver::Frame(const uint8_t* payload, std::size_t length) {
  if (set_ == CommandSet::Binary) Apply(ParseBinary(payload, length));
}

void Receiver::UbxFrame(uint8_t cls, uint8_t id, const uint8_t* payload, std::size_t length) {
  if (set_ != CommandSet::Ubx) return;
  if (cls == 0x06 && id == 0x04) {  // CFG-RST: never acknowledged
    Apply(ParseUbx(cls, id, payload, length));
  } else if (cls == 0x0A && id == 0x04 && length == 0) {  // MON-VER poll
    output_ += MonVer();
  } else if (cls == 0x06) {
    const bool obeyed = Configure(id, payload, length);
    output_ += UbxAckFrame(obeyed, cls, id);
  }
}

void Receiver::Apply(const Command& c) {
  switch (c.kind) {
    case Command::SetRates:
      for (std::size_t m = 0; m < kMessageCount; ++m)
        if (c.rates[m] >= 0) rates_[m] = c.rates[m];
      if (c.checksum >= 0 && c.message >= 0)
        checksum_[static_cast<std::size_t>(c.message)] = c.checksum == 1;
      break;
    case Command::PollOnce: pollOnce_[static_cast<std::size_t>(c.message)] = true; break;
    case Command::Reset: Restart(c.reset); break;
    case Command::SetBaud:
      pendingBaud_ = c.baud == baud_ ? 0 : c.baud;
      pendingSince_ = now_;
      break;
    case Command::QueryVersion:
      output_ += BinaryAcknowledgement();
      output_ += BinaryVersionReply(FirmwareVersion(set_));
      break;
    case Command::OtherPort:
    case Command::None: break;
  }
}

void Receiver::Restart(ResetKind kind) {
  output_.clear();
  if (rtkMark_ != std::string::npos) rtkPending_ = true;  // its message is gone
  rtkMark_ = std::string::npos;
  if (kind == ResetKind::Factory) DefaultOutput();
  scenario_.Restart(now_, StartFor(kind));
  fixMark_ = std::string::npos;
  fixPending_ = true;
  restarting_ = true;
  firstEpoch_ = -1;
  firstFixAt_ = -1;
  if (replay_) replay_->Rewind();
  output_ = StartText();
}

bool Receiver::Wanted(int message) const {
  const auto m = static_cast<std::size_t>(message);
  return pollOnce_[m] || (rates_[m] > 0 && epoch_ % rates_[m] == 0);
}

namespace {

// The mark has left with count bytes (and is cleared), or moves back by them.
bool Passed(std::size_t& mark, std::size_t count) {
  if (mark == std::string::npos) return false;
  if (mark > count) {
    mark -= count;
    return false;
  }
  mark = std::string::npos;
  return true;
}

}  // namespace

std::string Receiver::Sent(std::size_t count, double now) {
  count = std::min(count, output_.size());
  output_.erase(0, count);
  std::string note;
  if (Passed(fixMark_, count)) note = FixNote(now - scenario_.StartedAt(), scenario_.LastStart());
  if (Passed(rtkMark_, count)) note += (note.empty() ? "" : "\n") + RtkNote(now - rtkRun_);
  return note;
}

void Receiver::NoteRtk(const EpochState& e) {
  if (!rtkPending_ || !e.fix || e.rtk != 2) return;
  rtkPending_ = false;
  rtkMark_ = output_.size();
}

void Receiver::Epoch(int64_t utcSecond, double now, int millis) {
  now_ = now;
  if (pendingBaud_ != 0 && now - pendingSince_ >= kBaudSwitchDelay) {
    baud_ = pendingBaud_;
    pendingBaud_ = 0;
  }
  if (firstEpoch_ < 0) firstEpoch_ = utcSecond;
  epoch_ = utcSecond - firstEpoch_;
  if (!output_.empty()) return;
  if (replay_ == nullptr) QueueScenario(utcSecond, millis);
  else QueueReplay();
  pollOnce_.fill(false);
}

void Receiver::QueueScenario(int64_t utcSecond, int millis) {
  EpochState e = scenario_.At(utcSecond, millis);
  if (restarting_) {
    // The first epoch after a reset comes while the receiver starts again:
    // whatever it acquires, it has no fix yet.
    restarting_ = false;
    e.fix = false;
    for (auto& s : e.sky) s.used = false;
  }
  std::erase_if(e.sky, [this](const SkySat& s) { return !SystemOn(s.system); });
  if (e.fix && firstFixAt_ < 0) firstFixAt_ = now_;
  if (rtk_.StartedAt() >= 0 && rtk_.StartedAt() != rtkRun_) {  // a new run of corrections
    rtkRun_ = rtk_.StartedAt();
    rtkPending_ = true;
  }
  if (e.fix) e.rtk = static_cast<int>(rtk_.ModeAt(now_));
  if (protocol_ == Protocol::SirfBinary) {
    output_ += SirfNavigationFrame(e);
    return;
  }
  if (outNmea_) QueueSentences(e);
  if (protocol_ == Protocol::UbxMixed) {
    output_ += UbxNavPvtFrame(e);
    NoteRtk(e);
  }
  if (outUbx_) QueueUbx(e);
  ++solutions_;
}

void Receiver::QueueSentences(const EpochState& e) {
  // Every sentence but GSV tells whether there is a fix; the first of them
  // after a start that does is the one the fix note waits for.
  auto put = [&](int m, const std::string& body) {
    if (!Wanted(m)) return;
    AppendSentence(output_, body, checksum_[static_cast<std::size_t>(m)]);
    if (m == kGGA) NoteRtk(e);
    if (fixPending_ && e.fix && m != kGSV) {
      fixPending_ = false;
      fixMark_ = output_.size();
    }
  };
  if (gnss_ == Gnss::Gps) {
    put(kGGA, GgaBody(e));
    put(kGLL, GllBody(e));
    put(kGSA, GsaBody(e));
    for (const auto& body : GsvBodies(e)) put(kGSV, body);
    put(kRMC, RmcBody(e));
    put(kVTG, VtgBody(e));
    return;
  }
  put(kGGA, GgaBody(e, "GN"));
  put(kGLL, GllBody(e, "GN"));
  for (const auto& body : GsaBodiesPerSystem(e)) put(kGSA, body);
  for (const auto& body : GsvBodiesPerSignal(e)) put(kGSV, body);
  put(kRMC, GnRmcBody(e));
  put(kVTG, VtgBody(e, "GN"));
}

void Receiver::QueueReplay() {
  // At the end the capture starts over, where the stream can go back.
  if (!replay_->Next(group_) && !(replay_->Rewind() && replay_->Next(group_))) return;
  std::size_t start = 0;
  while (start < group_.size()) {
    const std::size_t end = group_.find('\n', start) + 1;
    const std::string_view line(group_.data() + start, end - start);
    start = end;
    const int m = MessageOf(line);
    if (m < 0 || Wanted(m)) output_.append(line);
  }
}

}  // namespace sim
