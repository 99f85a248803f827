// Configuring a u-blox receiver: the settings file Fixora reads (key = value
// lines), the receiver's version out of MON-VER, and the UBX commands that
// carry the settings, chosen by MON-VER's protocol version: from 27 on (the
// generation-9 key/value interface) CFG-VALSET on the RAM layer, or RAM, BBR
// and flash when the settings are saved, and CFG-VALGET to read them back;
// before it the legacy CFG-RATE, CFG-GNSS, CFG-MSG, CFG-PRT and CFG-CFG.
// Source: the u-blox receiver description (interface description): UBX-MON-
// VER, UBX-CFG-VALSET, UBX-CFG-VALGET, UBX-CFG-RATE, UBX-CFG-MSG, UBX-CFG-PRT,
// UBX-CFG-GNSS, UBX-CFG-CFG.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ubx/UbxKeys.h"
#include "ubx/UbxWrite.h"

namespace ubx {

// What the file asks for; what it leaves out stays as the receiver has it.
struct Settings {
  struct Message {
    const OutputMessage* message;
    Port port;
    int rate;  // per navigation solution; 0 off
  };
  struct System {
    const Constellation* system;
    bool on;
  };
  int rateHz = 0;  // measurement rate: 1, 5 or 10; 0 unchanged
  int baud = 0;    // UART1's serial rate; 0 unchanged
  std::vector<System> systems;
  std::vector<Message> messages;
  bool save = false;  // to battery-backed RAM and flash as well
};

// The file: one "key = value" a line; blank lines and lines starting with
// '#' are skipped. Keys:
//   rate = 1 | 5 | 10                       measurement rate in Hz
//   baud = 4800 ... 921600                  UART1's serial rate
//   gps | sbas | galileo | beidou | qzss | glonass = on | off
//   PORT.MESSAGE = on | off | N             PORT: i2c uart1 uart2 usb spi;
//                                           MESSAGE: NAV-PVT NAV-SAT NAV-SIG
//                                           NAV-DOP NAV-STATUS GGA GLL GSA GSV
//                                           RMC VTG; N: every Nth solution
//   save = yes | no                         keep the settings over power-off
// False, with why naming the line ("line 3: unknown key \"rat\""), on an
// unknown key, a bad value, a key given twice or a file that sets nothing.
bool ParseSettings(std::string_view text, Settings& out, std::string& why);

// MON-VER's payload (read by the MON-VER decoder): software and hardware
// version, then extensions of 30 characters; the protocol version from the
// "PROTVER=xx.yy" (or "PROTVER xx.yy") extension, 0 when none says it.
struct Version {
  std::string software, hardware;
  std::vector<std::string> extensions;
  double protocol = 0;
};
bool ParseMonVer(const uint8_t* payload, std::size_t n, Version& out);
// "ROM CORE 1.00, hardware 00190000, PROTVER=27.31, MOD=..." (printable).
std::string VersionLine(const Version& v);
inline constexpr double kKeyValueProtocol = 27.0;
inline constexpr MessageType kMonVerType{0x0A, 0x04};

// Payload builders.
using KeyValues = std::vector<std::pair<uint32_t, uint64_t>>;
std::vector<uint8_t> ValSetPayload(uint8_t layers, const KeyValues& values);
std::vector<uint8_t> ValGetPayload(uint8_t layer, const std::vector<uint32_t>& keys);
// CFG-VALGET's answer: version 1, layer, position, then key/value pairs.
bool ParseValGetAnswer(const uint8_t* p, std::size_t n, KeyValues& out);
std::vector<uint8_t> RatePayload(int periodMs);  // CFG-RATE, GPS time
std::vector<uint8_t> SaveAllPayload();           // CFG-CFG: save everything to BBR and flash
// One key and value in words: "rate 5 Hz", "uart1 GGA off", "glonass on".
std::string Describe(uint32_t key, uint64_t value);

// One command of a configuration and what it waits for.
struct Step {
  std::string what;  // "CFG-VALSET (RAM): rate 5 Hz, glonass off"
  MessageType type;
  std::vector<uint8_t> payload;
  // Legacy messages that change part of a setting: the poll is sent first
  // and its answer patched into the payload; false when the answer does not
  // hold what the setting needs.
  std::vector<uint8_t> poll;
  std::function<bool(const std::vector<uint8_t>& answer, std::vector<uint8_t>& payload)> patch;
  // CFG-VALGET: the answer must hold these values.
  KeyValues expect;
  int baudAfter = 0;  // once acknowledged the link runs at this rate
};

// The commands for a receiver of this protocol version (0: unknown, taken
// as an older one), in the order they go out: the serial rate last, and
// a legacy save after it.
std::vector<Step> PlanSteps(const Settings& settings, double protocol);

}  // namespace ubx
