// The simulated u-blox receiver's configuration: what it obeys of CFG-VALSET,
// CFG-VALGET, CFG-RATE, CFG-MSG, CFG-PRT, CFG-GNSS and CFG-CFG (u-blox
// receiver description, interface description), what it answers to polls,
// and its UBX output per navigation solution. A receiver below protocol
// version 27 has no key/value configuration and refuses CFG-VALSET and
// CFG-VALGET, as older generations do. Only UART1, the port Fixora talks
// to, changes what is sent; settings of the other ports are accepted.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "sim/SimReceiver.h"
#include "ubx/UbxKeys.h"

namespace sim {
namespace {

constexpr uint8_t kCfg = 0x06;
constexpr double kFirstKeyValueVersion = 27.0;

uint64_t Little(const uint8_t* p, std::size_t bytes) {
  uint64_t v = 0;
  for (std::size_t i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

void PutLittle(std::string& out, uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// A measurement period the simulator can keep: a whole number of epochs
// per second, at most 10.
bool PeriodKept(uint64_t ms) { return ms >= 100 && ms <= 1000 && 1000 % ms == 0; }

// The simulator's systems by UBX gnssId; -1 for one it does not simulate.
int SystemOfGnssId(uint8_t gnssId) {
  switch (gnssId) {
    case 0: return static_cast<int>(System::Gps);
    case 2: return static_cast<int>(System::Galileo);
    case 3: return static_cast<int>(System::Beidou);
    case 6: return static_cast<int>(System::Glonass);
    default: return -1;
  }
}

// Index of a message in ubx::kOutputMessages: the NAV messages first, then
// the sentences in the order of the receiver's own numbering.
std::size_t IndexOf(const ubx::OutputMessage* m) {
  return static_cast<std::size_t>(m - ubx::kOutputMessages);
}

}  // namespace

void Receiver::DefaultUbxOutput() {
  const bool ubx = protocol_ == Protocol::Ubx || protocol_ == Protocol::Both;
  navRates_.fill(ubx ? 1 : 0);
  outNmea_ = protocol_ != Protocol::Ubx;
  outUbx_ = true;
  systemOn_.fill(true);
}

std::string Receiver::MonVer() const {
  char protocol[32];
  std::snprintf(protocol, sizeof protocol, "PROTVER=%.2f", ubxProtocol_);
  return UbxMonVerFrame(FirmwareVersion(CommandSet::Ubx), "00190000",
                        {"FWVER=SIM 1.00", protocol, "MOD=SIM-M9", "GPS;GLO;GAL;BDS"});
}

bool Receiver::Configure(uint8_t id, const uint8_t* p, std::size_t n) {
  switch (id) {
    case 0x8A: return ubxProtocol_ >= kFirstKeyValueVersion && ValueSet(p, n);
    case 0x8B: return ubxProtocol_ >= kFirstKeyValueVersion && ValueGet(p, n);
    case 0x08: return SetRate(p, n);
    case 0x01: return SetMessage(p, n);
    case 0x00: return SetPort(p, n);
    case 0x3E: return SetGnss(p, n);
    case 0x09: return n == 12 || n == 13;  // CFG-CFG: clear, save, load
    default: return false;
  }
}

bool Receiver::KeyValue(uint32_t key, uint64_t& value) const {
  ubx::Port port;
  if (const ubx::OutputMessage* m = ubx::MessageOfKey(key, port)) {
    const std::size_t i = IndexOf(m);
    if (port != ubx::Port::Uart1) {
      const auto other = otherPorts_.find(key);
      value = other == otherPorts_.end() ? 0 : other->second;
    } else {
      value = i < kUbxNavCount ? static_cast<uint64_t>(navRates_[i])
                               : static_cast<uint64_t>(rates_[i - kUbxNavCount]);
    }
    return true;
  }
  if (const ubx::Constellation* c = ubx::ConstellationOfKey(key)) {
    const int system = SystemOfGnssId(c->gnssId);
    value = system >= 0 && systemOn_[static_cast<std::size_t>(system)];
    return true;
  }
  switch (key) {
    case ubx::key::kRateMeas: value = static_cast<uint64_t>(measPeriodMs_); return true;
    case ubx::key::kRateNav: value = 1; return true;
    case ubx::key::kUart1Baudrate: value = static_cast<uint64_t>(baud_); return true;
    case ubx::key::kUart1OutProtUbx: value = outUbx_; return true;
    case ubx::key::kUart1OutProtNmea: value = outNmea_; return true;
    case ubx::key::kUart1InProtUbx:
    case ubx::key::kUart1InProtNmea: value = 1; return true;
    default: return false;
  }
}

bool Receiver::KeySet(uint32_t key, uint64_t value, bool apply) {
  ubx::Port port;
  if (const ubx::OutputMessage* m = ubx::MessageOfKey(key, port)) {
    if (value > 255) return false;
    const std::size_t i = IndexOf(m);
    if (apply && port != ubx::Port::Uart1) otherPorts_[key] = value;
    else if (apply && i < kUbxNavCount) navRates_[i] = static_cast<int>(value);
    else if (apply) rates_[i - kUbxNavCount] = static_cast<int>(value);
    return true;
  }
  if (const ubx::Constellation* c = ubx::ConstellationOfKey(key)) {
    const int system = SystemOfGnssId(c->gnssId);
    if (value > 1) return false;
    if (apply && system >= 0) systemOn_[static_cast<std::size_t>(system)] = value == 1;
    return true;
  }
  switch (key) {
    case ubx::key::kRateMeas:
      if (!PeriodKept(value)) return false;
      if (apply) measPeriodMs_ = static_cast<int>(value);
      return true;
    case ubx::key::kRateNav: return value == 1;
    case ubx::key::kUart1Baudrate:
      if (!SupportedBaud(static_cast<int>(value))) return false;
      if (apply) Apply(BaudCommand(static_cast<int>(value)));
      return true;
    case ubx::key::kUart1OutProtUbx:
    case ubx::key::kUart1OutProtNmea:
      if (value > 1) return false;
      if (apply) (key == ubx::key::kUart1OutProtUbx ? outUbx_ : outNmea_) = value == 1;
      return true;
    case ubx::key::kUart1InProtUbx:
    case ubx::key::kUart1InProtNmea: return value == 1;  // the link needs both
    default: return false;
  }
}

// version, layers, two reserved bytes, then key (U4) and value pairs. Every
// key is checked before any is applied: one the receiver lacks refuses the
// whole message. Only the RAM layer changes what the receiver does now.
bool Receiver::ValueSet(const uint8_t* p, std::size_t n) {
  if (n < 4 || p[0] > 1 || (p[1] & 0x07) == 0) return false;
  std::vector<std::pair<uint32_t, uint64_t>> values;
  for (std::size_t at = 4; at < n;) {
    if (n - at < 4) return false;
    const auto key = static_cast<uint32_t>(Little(p + at, 4));
    const std::size_t size = ubx::ValueBytes(key);
    if (size == 0 || n - at - 4 < size) return false;
    const uint64_t value = Little(p + at + 4, size);
    if (!KeySet(key, value, false)) return false;
    values.emplace_back(key, value);
    at += 4 + size;
  }
  if (values.empty()) return false;
  if (p[1] & ubx::kLayerRam)
    for (const auto& [key, value] : values) KeySet(key, value, true);
  return true;
}

// version 0, layer, position (U2), keys (U4 each); answered with version 1
// and the key/value pairs. Any other layer than RAM answers the same values.
bool Receiver::ValueGet(const uint8_t* p, std::size_t n) {
  if (n < 8 || (n - 4) % 4 != 0 || p[0] != 0) return false;
  std::string reply{'\x01', static_cast<char>(p[1]), static_cast<char>(p[2]),
                    static_cast<char>(p[3])};
  for (std::size_t at = 4; at < n; at += 4) {
    const auto key = static_cast<uint32_t>(Little(p + at, 4));
    uint64_t value = 0;
    if (!KeyValue(key, value)) return false;
    PutLittle(reply, key, 4);
    PutLittle(reply, value, ubx::ValueBytes(key));
  }
  output_ += sim::UbxFrame(kCfg, 0x8B, reply);
  return true;
}

// measRate (U2 ms), navRate (U2), timeRef (U2); empty: a poll.
bool Receiver::SetRate(const uint8_t* p, std::size_t n) {
  if (n == 0) {
    std::string reply;
    PutLittle(reply, static_cast<uint64_t>(measPeriodMs_), 2);
    PutLittle(reply, 1, 2);
    PutLittle(reply, 1, 2);  // GPS time
    output_ += sim::UbxFrame(kCfg, 0x08, reply);
    return true;
  }
  if (n != 6 || !PeriodKept(Little(p, 2)) || Little(p + 2, 2) != 1) return false;
  measPeriodMs_ = static_cast<int>(Little(p, 2));
  return true;
}

// class, id: a poll; class, id, rate: on the port it came in on; class, id
// and six rates: one per port.
bool Receiver::SetMessage(const uint8_t* p, std::size_t n) {
  if (n < 2) return false;
  const ubx::OutputMessage* m = ubx::MessageOfType(p[0], p[1]);
  if (m == nullptr) return false;
  if (n == 2) {
    std::string reply{static_cast<char>(p[0]), static_cast<char>(p[1])};
    for (int port = 0; port < 6; ++port) {
      uint64_t rate = 0;
      if (port < ubx::kPortCount) KeyValue(ubx::MessageOutKey(*m, static_cast<ubx::Port>(port)), rate);
      reply += static_cast<char>(rate);
    }
    output_ += sim::UbxFrame(kCfg, 0x01, reply);
    return true;
  }
  if (n == 3) return KeySet(ubx::MessageOutKey(*m, ubx::Port::Uart1), p[2], true);
  if (n != 8) return false;
  for (int port = 0; port < ubx::kPortCount; ++port)
    KeySet(ubx::MessageOutKey(*m, static_cast<ubx::Port>(port)), p[2 + port], true);
  return true;
}

// portID, reserved, txReady, mode (X4), baudRate (U4), inProtoMask,
// outProtoMask (X2: bit 0 UBX, bit 1 NMEA), flags, reserved; portID alone:
// a poll.
bool Receiver::SetPort(const uint8_t* p, std::size_t n) {
  constexpr uint8_t kUart1 = 1;
  if (n == 1) {
    if (p[0] != kUart1) return false;
    std::string reply(20, '\0');
    reply[0] = static_cast<char>(kUart1);
    std::string tail;
    PutLittle(tail, 0x000008C0, 4);  // 8 bits, no parity, 1 stop bit
    PutLittle(tail, static_cast<uint64_t>(baud_), 4);
    PutLittle(tail, 0x0003, 2);
    PutLittle(tail, (outUbx_ ? 1u : 0u) | (outNmea_ ? 2u : 0u), 2);
    reply.replace(4, tail.size(), tail);
    output_ += sim::UbxFrame(kCfg, 0x00, reply);
    return true;
  }
  if (n != 20 || p[0] > 4) return false;
  if (p[0] != kUart1) return true;
  const auto baud = static_cast<int>(Little(p + 8, 4));
  if (!SupportedBaud(baud)) return false;
  const uint64_t out = Little(p + 14, 2);
  outUbx_ = (out & 1) != 0;
  outNmea_ = (out & 2) != 0;
  Apply(BaudCommand(baud));
  return true;
}

// msgVer, numTrkChHw, numTrkChUse, numConfigBlocks, then 8-byte blocks:
// gnssId, resTrkCh, maxTrkCh, reserved, flags (X4, bit 0 enable).
bool Receiver::SetGnss(const uint8_t* p, std::size_t n) {
  if (n == 0) {
    std::string reply{'\0', '\x40', '\x40', '\x04'};
    for (const uint8_t gnssId : {0, 2, 3, 6}) {
      reply += std::string{static_cast<char>(gnssId), '\x04', '\x10', '\0'};
      PutLittle(reply, systemOn_[static_cast<std::size_t>(SystemOfGnssId(gnssId))] ? 0x01 : 0, 4);
    }
    output_ += sim::UbxFrame(kCfg, 0x3E, reply);
    return true;
  }
  if (n < 4 || p[0] != 0 || n != 4 + 8 * static_cast<std::size_t>(p[3])) return false;
  for (std::size_t at = 4; at < n; at += 8)
    if (ubx::ConstellationOfGnssId(p[at]) == nullptr) return false;
  for (std::size_t at = 4; at < n; at += 8)
    if (const int system = SystemOfGnssId(p[at]); system >= 0)
      systemOn_[static_cast<std::size_t>(system)] = (p[at + 4] & 1) != 0;
  return true;
}

void Receiver::QueueUbx(const EpochState& e) {
  auto due = [this](std::size_t i) {
    return navRates_[i] > 0 && solutions_ % navRates_[i] == 0;
  };
  // The first fix after a start is noted at the end of the first message
  // that reports it, unless a sentence has already done so.
  auto noteFix = [&] {
    if (fixPending_ && e.fix) {
      fixPending_ = false;
      fixMark_ = output_.size();
    }
  };
  if (due(0)) {
    output_ += UbxNavPvtFrame(e);
    noteFix();
  }
  if (due(1)) output_ += UbxNavSatFrame(e);
  if (due(2)) output_ += UbxNavSigFrame(e, gnss_ != Gnss::Gps);
  if (due(3)) output_ += UbxNavDopFrame(e);
  if (due(4)) {
    const double ttff = firstFixAt_ < 0 ? -1 : firstFixAt_ - scenario_.StartedAt();
    output_ += UbxNavStatusFrame(e, now_ - scenario_.StartedAt(), ttff);
    noteFix();
  }
}

}  // namespace sim
