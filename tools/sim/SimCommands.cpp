#include "sim/SimCommands.h"

#include <charconv>
#include <utility>
#include <vector>

#include "nmea/Checksum.h"

namespace sim {
namespace {

constexpr uint8_t kDle = 0x10, kStx = 0x02, kEtx = 0x03;
constexpr uint8_t kUbxSync1 = 0xB5, kUbxSync2 = 0x62;
constexpr const char* kNames[kMessageCount] = {"GGA", "GLL", "GSA", "GSV", "RMC", "VTG"};

// The fields of a command line whose checksum is right: the sentence name
// first. Empty when the checksum is missing or wrong.
std::vector<std::string_view> VerifiedFields(std::string_view line) {
  if (nmea::CheckLine(line.data(), line.size()) != nmea::ChecksumState::Valid) return {};
  const std::string_view body = line.substr(1, line.find('*') - 1);
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = body.find(',', start);
    fields.push_back(body.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

bool ToInt(std::string_view field, int& value) {
  const char* end = field.data() + field.size();
  const auto r = std::from_chars(field.data(), end, value);
  return !field.empty() && r.ec == std::errc() && r.ptr == end;
}

int MessageByName(std::string_view name) {
  for (int m = 0; m < kMessageCount; ++m)
    if (name == kNames[m]) return m;
  return -1;
}


Command ResetFromConfig(int config) {
  Command c;
  c.kind = Command::Reset;
  c.reset = (config & 0x08)   ? ResetKind::Factory
            : (config & 0x04) ? ResetKind::Cold
            : (config & 0x02) ? ResetKind::Warm
                              : ResetKind::Hot;
  return c;
}


// $PSRF103,<msg>,<mode>,<rate>,<checksum>
Command SirfMessageRate(const std::vector<std::string_view>& f) {
  Command c;
  int msg, mode, rate, sum;
  if (f.size() != 5 || !ToInt(f[1], msg) || !ToInt(f[2], mode) || !ToInt(f[3], rate) ||
      !ToInt(f[4], sum) || msg < 0 || msg >= kMessageCount || rate < 0 || rate > 255 ||
      (sum != 0 && sum != 1))
    return c;
  c.message = msg;
  if (mode == 1) {
    c.kind = Command::PollOnce;
  } else if (mode == 0) {
    c.kind = Command::SetRates;
    c.rates[static_cast<std::size_t>(msg)] = rate;
    c.checksum = sum;
  }
  return c;
}

// $PSRF101 and $PSRF104 carry eight fields, the reset configuration last.
Command SirfReset(const std::vector<std::string_view>& f) {
  int config;
  if (f.size() != 9 || !ToInt(f[8], config)) return {};
  return ResetFromConfig(config);
}

// $PSRF100,<protocol>,<baud>,<data bits>,<stop bits>,<parity>; protocol 1 is NMEA.
Command SirfSerialPort(const std::vector<std::string_view>& f) {
  int protocol, baud;
  if (f.size() != 6 || !ToInt(f[1], protocol) || protocol != 1 || !ToInt(f[2], baud)) return {};
  return BaudCommand(baud);
}

}  // namespace

Command BaudCommand(int baud) {
  Command c;
  if (!SupportedBaud(baud)) return c;
  c.kind = Command::SetBaud;
  c.baud = baud;
  return c;
}

const char* MessageName(int message) {
  return message >= 0 && message < kMessageCount ? kNames[message] : "";
}

Command ParseSirf(std::string_view line) {
  const auto f = VerifiedFields(line);
  if (f.empty()) return {};
  if (f[0] == "PSRF103") return SirfMessageRate(f);
  if (f[0] == "PSRF101" || f[0] == "PSRF104") return SirfReset(f);
  if (f[0] == "PSRF100") return SirfSerialPort(f);
  if (f[0] == "PSRF102") {
    Command c;
    c.kind = Command::OtherPort;
    return c;
  }
  return {};
}

Command ParseNemerix(std::string_view line) {
  const auto f = VerifiedFields(line);
  Command c;
  if (f.empty()) return c;
  if (f[0] == "PNMRX108") {  // the sentences to output; the rest stop
    c.kind = Command::SetRates;
    c.rates.fill(0);
    for (std::size_t i = 1; i < f.size(); ++i)
      if (const int m = MessageByName(f[i]); m >= 0) c.rates[static_cast<std::size_t>(m)] = 1;
  } else if (f[0] == "PNMRX103") {  // name, rate pairs
    if (f.size() % 2 != 1) return c;
    c.kind = Command::SetRates;
    for (std::size_t i = 1; i + 1 < f.size(); i += 2) {
      const int m = MessageByName(f[i]);
      int rate;
      if (m >= 0 && ToInt(f[i + 1], rate) && rate >= 0 && rate <= 255)
        c.rates[static_cast<std::size_t>(m)] = rate;
    }
  } else if (f[0] == "PNMRX111" && f.size() == 2) {
    c.kind = Command::Reset;
    if (f[1] == "COLD") c.reset = ResetKind::Cold;
    else if (f[1] == "WARM") c.reset = ResetKind::Warm;
    else if (f[1] == "HOT") c.reset = ResetKind::Hot;
    else if (f[1] == "FACTORY") c.reset = ResetKind::Factory;
    else c.kind = Command::None;
  } else if (f[0] == "PNMRX100" && f.size() >= 3) {
    int baud;
    if (ToInt(f[2], baud)) return BaudCommand(baud);
  }
  return c;
}

Command ParseMtk(std::string_view line) {
  const auto f = VerifiedFields(line);
  Command c;
  constexpr std::pair<std::string_view, ResetKind> kResets[] = {
      {"PMTK101", ResetKind::Hot},
      {"PMTK102", ResetKind::Warm},
      {"PMTK103", ResetKind::Cold},
      {"PMTK104", ResetKind::Factory},
  };
  if (f.size() != 1) return c;
  for (const auto& [name, kind] : kResets)
    if (f[0] == name) {
      c.kind = Command::Reset;
      c.reset = kind;
    }
  return c;
}

Command ParseCasic(std::string_view line) {
  const auto f = VerifiedFields(line);
  Command c;
  int start;
  if (f.size() != 2 || f[0] != "PCAS10" || !ToInt(f[1], start) || start < 0 || start > 3)
    return c;
  constexpr ResetKind kByStart[] = {ResetKind::Hot, ResetKind::Warm, ResetKind::Cold,
                                    ResetKind::Factory};
  c.kind = Command::Reset;
  c.reset = kByStart[start];
  return c;
}

Command ParseUbx(uint8_t cls, uint8_t id, const uint8_t* p, std::size_t n) {
  Command c;
  if (cls == 0x06 && id == 0x04 && n == 4) {  // CFG-RST
    const unsigned mask = p[0] | static_cast<unsigned>(p[1]) << 8;
    const uint8_t mode = p[2];
    if (mode == 0x08 || mode == 0x09) return c;
    c.kind = Command::Reset;
    c.reset = mask == 0x0000 ? ResetKind::Hot : mask == 0xFFFF ? ResetKind::Cold : ResetKind::Warm;
  }
  return c;
}

bool SupportedBaud(int baud) {
  for (const int rate : kBaudRates)
    if (rate == baud) return true;
  return false;
}

Command ParseBinary(const uint8_t* p, std::size_t n) {
  Command c;
  if (n == 16 && p[0] == 0x85 && p[1] <= 4) {
    constexpr ResetKind kByType[] = {ResetKind::Factory, ResetKind::Hot, ResetKind::Warm,
                                     ResetKind::Cold, ResetKind::Cold};
    c.kind = Command::Reset;
    c.reset = kByType[p[1]];
  } else if (n == 4 && p[0] == 0x89 && p[2] <= 2) {
    constexpr int kRates[] = {4800, 9600, 19200};
    return BaudCommand(kRates[p[2]]);
  } else if (n == 16 && p[0] == 0x8E) {
    c.kind = Command::SetRates;
    for (std::size_t m = 0; m < kMessageCount; ++m) c.rates[m] = p[3 + m] ? 1 : 0;
  } else if (n == 4 && p[0] == 0xB3) {
    c.kind = Command::QueryVersion;
  }
  return c;
}

void InputSplitter::Reset() {
  state_ = State::Idle;
  length_ = 0;
  ubxTotal_ = 0;
  ubxSeen_ = 0;
  overflow_ = false;
}

void InputSplitter::Store(uint8_t b) {
  if (length_ < (state_ == State::Ubx ? kCapacity : kTextCapacity)) buf_[length_++] = b;
  else overflow_ = true;
}

void InputSplitter::Begin(uint8_t b) {
  if (b == kDle) {
    Reset();
    state_ = State::Dle;
  } else if (b == kUbxSync1) {
    Reset();
    state_ = State::UbxSync;
  } else if (b == '$') {
    Reset();
    state_ = State::Text;
    Store(b);
  }
}

void InputSplitter::Feed(const uint8_t* bytes, std::size_t count, Sink& sink) {
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    switch (state_) {
      case State::Idle: Begin(b); break;
      case State::Text:
        if (b == '\n') {
          std::size_t n = length_;
          if (n > 0 && buf_[n - 1] == '\r') --n;
          if (!overflow_) sink.TextLine({reinterpret_cast<const char*>(buf_.data()), n});
          Reset();
        } else if (b == kDle || b == kUbxSync1 || b == '$') {
          Begin(b);
        } else {
          Store(b);
        }
        break;
      case State::Dle:
        Reset();
        if (b == kStx) state_ = State::Frame;
        break;
      case State::Frame:
        if (b == kDle) state_ = State::FrameDle;
        else Store(b);
        break;
      case State::FrameDle:
        if (b == kDle) {
          Store(b);
          state_ = State::Frame;
        } else if (b == kEtx) {
          FinishFrame(sink);
          Reset();
        } else if (b == kStx) {
          Reset();
          state_ = State::Frame;
        } else {
          Reset();
        }
        break;
      case State::UbxSync:
        Reset();
        if (b == kUbxSync2) state_ = State::Ubx;
        else Begin(b);
        break;
      case State::Ubx: TakeUbx(b, sink); break;
    }
  }
}

// buf_ holds class, id, two length bytes, payload and two checksum bytes; a
// payload longer than the buffer is counted through and dropped.
void InputSplitter::TakeUbx(uint8_t b, Sink& sink) {
  Store(b);
  ++ubxSeen_;
  if (ubxSeen_ == 4) ubxTotal_ = 4 + (static_cast<std::size_t>(buf_[3]) << 8 | buf_[2]) + 2;
  if (ubxTotal_ == 0 || ubxSeen_ < ubxTotal_) return;
  const std::size_t payload = ubxTotal_ - 6;
  if (!overflow_) {
    uint8_t a = 0, c = 0;
    for (std::size_t k = 0; k < 4 + payload; ++k) {
      a = static_cast<uint8_t>(a + buf_[k]);
      c = static_cast<uint8_t>(c + a);
    }
    if (a == buf_[4 + payload] && c == buf_[5 + payload])
      sink.UbxFrame(buf_[0], buf_[1], buf_.data() + 4, payload);
  }
  Reset();
}

// buf_ holds length byte, payload, sum.
void InputSplitter::FinishFrame(Sink& sink) {
  if (overflow_ || length_ < 2 || buf_[0] != static_cast<uint8_t>(length_)) return;
  const std::size_t payload = length_ - 2;
  uint8_t sum = 0;
  for (std::size_t i = 1; i <= payload; ++i) sum = static_cast<uint8_t>(sum + buf_[i]);
  if (sum != buf_[length_ - 1]) return;
  sink.Frame(buf_.data() + 1, payload);
}

std::string BinaryFrame(std::string_view payload) {
  std::string out{static_cast<char>(kDle), static_cast<char>(kStx)};
  auto put = [&out](uint8_t b) {
    out += static_cast<char>(b);
    if (b == kDle) out += static_cast<char>(kDle);
  };
  put(static_cast<uint8_t>(payload.size() + 2));
  uint8_t sum = 0;
  for (const char ch : payload) {
    put(static_cast<uint8_t>(ch));
    sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(ch));
  }
  put(sum);
  out += static_cast<char>(kDle);
  out += static_cast<char>(kEtx);
  return out;
}

std::string BinaryAcknowledgement() { return BinaryFrame(std::string_view("\x38\xB3", 2)); }

std::string BinaryVersionReply(std::string_view version13) {
  std::string payload{'\x40', '\x01', '\x02', '\x03', '\x00'};
  std::string text(version13.substr(0, 13));
  text.resize(13, ' ');
  payload += text;
  payload += '\x00';
  return BinaryFrame(payload);
}

}  // namespace sim
