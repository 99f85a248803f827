/*
 * Turns a key = value settings text into UBX configuration steps. ParseSettings checks each line
 * and fills Settings through Take. PlanSteps then builds steps for one of two protocols, chosen by
 * the protocol version that ParseMonVer reads from a MON-VER answer. At or above kKeyValueProtocol
 * the settings go out as CFG-VALSET and are read back with CFG-VALGET; below it, legacy CFG-RATE,
 * CFG-GNSS, CFG-MSG, CFG-PRT and CFG-CFG steps are used, most built by a callback that patches the
 * receiver's own answer. Every multi-byte field is little-endian, written by Put and read by
 * Little.
 */
#include "ubx/UbxConfig.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "ubx/UbxDecode.h"

namespace ubx {
namespace {

constexpr MessageType kValSet{0x06, 0x8A}, kValGet{0x06, 0x8B}, kRate{0x06, 0x08},
    kMsg{0x06, 0x01}, kPrt{0x06, 0x00}, kGnss{0x06, 0x3E}, kCfg{0x06, 0x09};
constexpr std::size_t kKeysPerMessage = 64;  // CFG-VALSET and CFG-VALGET carry at most 64
constexpr int kBauds[] = {4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// At most 40 characters, anything unprintable as '?'.
std::string Printable(std::string_view s) {
  std::string out;
  for (const char c : s.substr(0, 40))
    out += c >= 0x20 && c < 0x7F ? c : '?';
  if (s.size() > 40) out += "...";
  return out;
}

// The whole text must be the number: no spaces, no '+', nothing after the digits, and nothing
// outside int's range.
bool ToInt(std::string_view s, int& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool OnOff(std::string_view v, bool& on) {
  if (SameText(v, "on")) on = true;
  else if (SameText(v, "off")) on = false;
  else return false;
  return true;
}

// "on" every solution, "off", or every Nth solution.
bool MessageRate(std::string_view v, int& rate) {
  bool on;
  if (OnOff(v, on)) {
    rate = on ? 1 : 0;
    return true;
  }
  // A number that is not whole, or lies outside 0 to 255, is refused.
  return ToInt(v, rate) && rate >= 0 && rate <= 255;
}

// One line's key and value into out; empty, or why the value is refused.
std::string Take(std::string_view key, std::string_view value, Settings& out) {
  if (SameText(key, "rate")) {
    // Only 1, 5 and 10 Hz are taken; the steps later send the period 1000 / rate, which is 1000,
    // 200 or 100 ms.
    if (!ToInt(value, out.rateHz) || (out.rateHz != 1 && out.rateHz != 5 && out.rateHz != 10))
      return "rate is 1, 5 or 10 (Hz)";
    return {};
  }
  if (SameText(key, "baud")) {
    if (!ToInt(value, out.baud) || std::find(std::begin(kBauds), std::end(kBauds), out.baud) ==
                                       std::end(kBauds))
      return "baud is one of 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600";
    return {};
  }
  if (SameText(key, "save")) {
    if (SameText(value, "yes")) out.save = true;
    else if (SameText(value, "no")) out.save = false;
    else return "save is yes or no";
    return {};
  }
  // Each constellation key adds one entry; a repeated key has already been refused by
  // ParseSettings.
  for (const Constellation& c : kConstellations)
    if (SameText(key, c.name)) {
      bool on;
      if (!OnOff(value, on)) return std::string(c.name) + " is on or off";
      out.systems.push_back({&c, on});
      return {};
    }
  // A message key is a port name, a dot and a message name, each compared without case; a dotted
  // key that matches no pair falls through to "unknown key".
  const std::size_t dot = key.find('.');
  if (dot != std::string_view::npos) {
    for (int p = 0; p < kPortCount; ++p) {
      if (!SameText(key.substr(0, dot), PortName(static_cast<Port>(p)))) continue;
      for (const OutputMessage& m : kOutputMessages) {
        if (!SameText(key.substr(dot + 1), m.name)) continue;
        int rate;
        if (!MessageRate(value, rate)) return "a message is on, off or every Nth solution, 0 to 255";
        out.messages.push_back({&m, static_cast<Port>(p), rate});
        return {};
      }
    }
  }
  return "unknown key";
}

std::string Layers(uint8_t layers) {
  return layers == kLayerRam ? "RAM" : "RAM, BBR, flash";
}

std::string RateText(int rate) {
  return rate == 0 ? "off" : rate == 1 ? "on" : "every " + std::to_string(rate) + " solutions";
}

void Put(std::vector<uint8_t>& out, uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t Little(const uint8_t* p, std::size_t bytes) {
  uint64_t v = 0;
  for (std::size_t i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

std::string Describe(uint32_t key, uint64_t value) {
  Port port;
  if (const OutputMessage* m = MessageOfKey(key, port))
    return std::string(PortName(port)) + " " + m->name + " " + RateText(static_cast<int>(value));
  if (const Constellation* c = ConstellationOfKey(key))
    return std::string(c->name) + (value ? " on" : " off");
  // The rate key holds the measurement period in ms, so 200 reads "rate 5 Hz"; a value of 0 is
  // divided as 1.
  if (key == key::kRateMeas) return "rate " + std::to_string(1000 / std::max<uint64_t>(value, 1)) + " Hz";
  if (key == key::kUart1Baudrate) return "uart1 " + std::to_string(value) + " bit/s";
  char text[32];
  std::snprintf(text, sizeof text, "key 0x%08X = %llu", key, static_cast<unsigned long long>(value));
  return text;
}

namespace {

std::string DescribeAll(const KeyValues& values) {
  std::string text;
  for (const auto& [key, value] : values) text += (text.empty() ? "" : ", ") + Describe(key, value);
  return text;
}

void KeyValueSteps(const Settings& s, std::vector<Step>& steps) {
  // Without save only RAM is written; with it, RAM, BBR and flash go in the same message, which is
  // why CFG-CFG is added below only when nothing else is sent.
  const uint8_t layers = s.save ? kLayerRam | kLayerBbr | kLayerFlash : kLayerRam;
  KeyValues values;
  if (s.rateHz > 0) values.emplace_back(key::kRateMeas, 1000 / s.rateHz);
  for (const auto& sys : s.systems) values.emplace_back(sys.system->enableKey, sys.on ? 1 : 0);
  for (const auto& m : s.messages)
    values.emplace_back(MessageOutKey(*m.message, m.port), static_cast<uint64_t>(m.rate));
  // Values go out 64 at a time: 70 values give one CFG-VALSET of 64 and one of 6, followed by two
  // matching CFG-VALGET steps.
  for (std::size_t at = 0; at < values.size(); at += kKeysPerMessage) {
    const KeyValues part(values.begin() + static_cast<std::ptrdiff_t>(at),
                         values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), at + kKeysPerMessage)));
    steps.push_back({"CFG-VALSET (" + Layers(layers) + "): " + DescribeAll(part), kValSet,
                     ValSetPayload(layers, part), {}, {}, {}, 0});
  }
  // Read back from RAM: what the receiver now runs with.
  for (std::size_t at = 0; at < values.size(); at += kKeysPerMessage) {
    const KeyValues part(values.begin() + static_cast<std::ptrdiff_t>(at),
                         values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), at + kKeysPerMessage)));
    std::vector<uint32_t> keys;
    for (const auto& kv : part) keys.push_back(kv.first);
    // Each read-back step carries the pairs just set, while its VALGET payload lists only their
    // keys.
    steps.push_back({"CFG-VALGET (RAM): " + DescribeAll(part), kValGet, ValGetPayload(0, keys), {},
                     {}, part, 0});
  }
  // The baud rate is set alone, after every other step and its read-back, so those all run before
  // the line rate changes; the step's last field carries the new rate.
  if (s.baud > 0) {
    const KeyValues baud{{key::kUart1Baudrate, static_cast<uint64_t>(s.baud)}};
    steps.push_back({"CFG-VALSET (" + Layers(layers) + "): " + DescribeAll(baud), kValSet,
                     ValSetPayload(layers, baud), {}, {}, {}, s.baud});
  }
  if (s.save && values.empty() && s.baud == 0)
    steps.push_back({"CFG-CFG: save", kCfg, SaveAllPayload(), {}, {}, {}, 0});
}

// CFG-GNSS: the receiver's own blocks with the named systems switched.
bool PatchGnss(const std::vector<Settings::System>& systems, const std::vector<uint8_t>& answer,
               std::vector<uint8_t>& payload) {
  // The answer must be 4 bytes plus answer[3] blocks of 8 bytes: with 7 blocks, 60 bytes.
  if (answer.size() < 4 || answer.size() != 4 + 8 * static_cast<std::size_t>(answer[3])) return false;
  payload = answer;
  for (const auto& sys : systems) {
    bool found = false;
    for (std::size_t at = 4; at < payload.size(); at += 8)
      if (payload[at] == sys.system->gnssId) {
        // Only bit 0 of byte 4 in the block changes. Every block with the system's gnssId is
        // patched, and a system with no block fails the whole patch.
        payload[at + 4] = static_cast<uint8_t>((payload[at + 4] & ~1u) | (sys.on ? 1u : 0u));
        found = true;
      }
    if (!found) return false;
  }
  return true;
}

void LegacySteps(const Settings& s, std::vector<Step>& steps) {
  if (s.rateHz > 0)
    steps.push_back({"CFG-RATE: rate " + std::to_string(s.rateHz) + " Hz", kRate,
                     RatePayload(1000 / s.rateHz), {}, {}, {}, 0});
  if (!s.systems.empty()) {
    std::string what;
    for (const auto& sys : s.systems)
      what += (what.empty() ? "" : ", ") + std::string(sys.system->name) + (sys.on ? " on" : " off");
    const auto systems = s.systems;
    // The GNSS step has no payload of its own; the callback keeps a copy of the systems and builds
    // the payload from the receiver's answer.
    steps.push_back({"CFG-GNSS: " + what, kGnss, {}, {}, [systems](const auto& a, auto& p) {
                       return PatchGnss(systems, a, p);
                     }, {}, 0});
  }
  // One CFG-MSG per message: its six ports' rates as the receiver has them,
  // with the ports the file names changed.
  for (const OutputMessage& m : kOutputMessages) {
    std::vector<Settings::Message> mine;
    for (const auto& setting : s.messages)
      if (setting.message == &m) mine.push_back(setting);
    if (mine.empty()) continue;
    std::string what;
    for (const auto& setting : mine)
      what += (what.empty() ? "" : ", ") + std::string(PortName(setting.port)) + " " + m.name + " " +
              RateText(setting.rate);
    steps.push_back({"CFG-MSG: " + what, kMsg, {}, {m.cls, m.id},
                     [mine, &m](const std::vector<uint8_t>& a, std::vector<uint8_t>& p) {
                       // The answer must be the 8-byte CFG-MSG for this class and id; the rates of
                       // the six ports follow the class and id, so a port's rate goes at byte 2 +
                       // port.
                       if (a.size() != 8 || a[0] != m.cls || a[1] != m.id) return false;
                       p = a;
                       for (const auto& setting : mine)
                         p[2 + static_cast<std::size_t>(setting.port)] = static_cast<uint8_t>(setting.rate);
                       return true;
                     },
                     {}, 0});
  }
  if (s.baud > 0) {
    const int baud = s.baud;
    steps.push_back({"CFG-PRT: uart1 " + std::to_string(baud) + " bit/s", kPrt, {}, {0x01},
                     [baud](const std::vector<uint8_t>& a, std::vector<uint8_t>& p) {
                       // The answer must be 20 bytes for port 1; the rate goes little-endian into
                       // bytes 8 to 11, so 115200 (0x0001C200) is written as 00 C2 01 00.
                       if (a.size() != 20 || a[0] != 0x01) return false;
                       p = a;
                       for (std::size_t i = 0; i < 4; ++i) p[8 + i] = static_cast<uint8_t>(baud >> (8 * i));
                       return true;
                     },
                     {}, baud});
  }
  // Saving comes after every other legacy step, the baud change included.
  if (s.save) steps.push_back({"CFG-CFG: save", kCfg, SaveAllPayload(), {}, {}, {}, 0});
}

}  // namespace

bool ParseSettings(std::string_view text, Settings& out, std::string& why) {
  out = Settings{};
  std::vector<std::pair<std::string, int>> seen;  // lower-case keys and their lines
  int number = 0;
  // start <= size makes a last line without a newline count; a text ending in a newline gives one
  // more empty line, which is skipped.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      why = where + "expected key = value, not \"" + Printable(line) + "\"";
      return false;
    }
    const std::string_view key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    std::string lower(key);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [k, at] : seen)
      if (k == lower) {
        why = where + "\"" + Printable(key) + "\" is already set on line " + std::to_string(at);
        return false;
      }
    seen.emplace_back(lower, number);
    if (const std::string refused = Take(key, value, out); !refused.empty()) {
      why = where + (refused == "unknown key" ? "unknown key \"" + Printable(key) + "\""
                                              : refused + ", not \"" + Printable(value) + "\"");
      return false;
    }
  }
  // A text of only blank lines and comments leaves seen empty and fails.
  if (seen.empty()) {
    why = "the file sets nothing";
    return false;
  }
  return true;
}

bool ParseMonVer(const uint8_t* p, std::size_t n, Version& out) {
  Message m;
  if (!DecodePayload(kMonVerType.cls, kMonVerType.id, p, n, m)) return false;
  out = Version{};
  out.software = std::string(m.ver.software);
  out.hardware = std::string(m.ver.hardware);
  for (int i = 0; i < m.ver.extensionCount; ++i) {
    const std::string& x = out.extensions.emplace_back(m.ver.Extension(i));
    // An extension "PROTVER=27.11" or "PROTVER 27.11" gives protocol 27.11. A number that does not
    // parse, or is not strictly between 0 and 1000, leaves protocol at its default, and with
    // several such extensions the last valid one wins.
    if (x.rfind("PROTVER", 0) == 0 && x.size() > 8 && (x[7] == '=' || x[7] == ' ')) {
      const std::string number = x.substr(8);
      char* end = nullptr;
      const double v = std::strtod(number.c_str(), &end);
      if (end != number.c_str() && v > 0 && v < 1000) out.protocol = v;
    }
  }
  return true;
}

std::string VersionLine(const Version& v) {
  std::string line = Printable(v.software) + ", hardware " + Printable(v.hardware);
  for (const std::string& x : v.extensions) line += ", " + Printable(x);
  return line;
}

std::vector<uint8_t> ValSetPayload(uint8_t layers, const KeyValues& values) {
  // The header bytes are 0, the layers, 0, 0; each key then takes 4 bytes and its value as many
  // bytes as ValueBytes gives.
  std::vector<uint8_t> p{0x00, layers, 0x00, 0x00};
  for (const auto& [key, value] : values) {
    Put(p, key, 4);
    Put(p, value, ValueBytes(key));
  }
  return p;
}

std::vector<uint8_t> ValGetPayload(uint8_t layer, const std::vector<uint32_t>& keys) {
  std::vector<uint8_t> p{0x00, layer, 0x00, 0x00};
  for (const uint32_t key : keys) Put(p, key, 4);
  return p;
}

bool ParseValGetAnswer(const uint8_t* p, std::size_t n, KeyValues& out) {
  out.clear();
  // The first byte must be 1. Each entry is a 4-byte key followed by a value sized by ValueBytes,
  // and an unknown key (size 0) or a cut-off entry fails the whole answer. An answer of only the 4
  // header bytes gives no values and returns true.
  if (n < 4 || p[0] != 0x01) return false;
  for (std::size_t at = 4; at < n;) {
    if (n - at < 4) return false;
    const auto key = static_cast<uint32_t>(Little(p + at, 4));
    const std::size_t size = ValueBytes(key);
    if (size == 0 || n - at - 4 < size) return false;
    out.emplace_back(key, Little(p + at + 4, size));
    at += 4 + size;
  }
  return true;
}

std::vector<uint8_t> RatePayload(int periodMs) {
  std::vector<uint8_t> p;
  // A period of 200 ms gives C8 00 01 00 01 00.
  Put(p, static_cast<uint64_t>(periodMs), 2);
  Put(p, 1, 2);  // one measurement per solution
  Put(p, 1, 2);  // aligned to GPS time
  return p;
}

std::vector<uint8_t> SaveAllPayload() {
  std::vector<uint8_t> p;
  Put(p, 0, 4);           // clear nothing
  Put(p, 0x00001F1F, 4);  // save every section
  Put(p, 0, 4);           // load nothing
  p.push_back(0x17);      // to BBR, flash, EEPROM and SPI flash, where there are
  return p;
}

std::vector<Step> PlanSteps(const Settings& settings, double protocol) {
  std::vector<Step> steps;
  if (protocol >= kKeyValueProtocol) KeyValueSteps(settings, steps);
  else LegacySteps(settings, steps);
  return steps;
}

}  // namespace ubx
