// The u-blox configuration Fixora reads and writes: the configuration keys of
// the generation-9+ interface (CFG-VALSET/VALGET) and, for the legacy
// messages of older receivers, the class and id of each output message and
// the GNSS ids. Source: the u-blox receiver description (interface
// description), "Configuration interface" (key ids, value sizes, layers) and
// UBX-CFG-MSG, UBX-CFG-PRT, UBX-CFG-GNSS.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ubx {

// A key's value size is in its bits 28 to 30: 1 one bit (sent as a byte),
// 2 one byte, 3 two, 4 four, 5 eight. 0 for any other code.
constexpr std::size_t ValueBytes(uint32_t key) {
  constexpr std::size_t kBytes[8] = {0, 1, 1, 2, 4, 8, 0, 0};
  return kBytes[key >> 28 & 7];
}

namespace key {
inline constexpr uint32_t kRateMeas = 0x30210001;      // U2 ms between measurements
inline constexpr uint32_t kRateNav = 0x30210002;       // U2 measurements per solution
inline constexpr uint32_t kUart1Baudrate = 0x40520001;  // U4 bit/s
inline constexpr uint32_t kUart1OutProtUbx = 0x10740001;
inline constexpr uint32_t kUart1OutProtNmea = 0x10740002;
inline constexpr uint32_t kUart1InProtUbx = 0x10730001;
inline constexpr uint32_t kUart1InProtNmea = 0x10730002;
}  // namespace key

// Layers of CFG-VALSET (a bit each) and CFG-VALGET (a number).
inline constexpr uint8_t kLayerRam = 0x01, kLayerBbr = 0x02, kLayerFlash = 0x04;

// The receiver's ports, in the order of CFG-MSG's six rates and of the
// CFG-MSGOUT keys (each message's key for I2C, plus the port's number).
enum class Port : uint8_t { I2c, Uart1, Uart2, Usb, Spi };
inline constexpr int kPortCount = 5;
const char* PortName(Port port);  // "i2c" "uart1" "uart2" "usb" "spi"

// Output messages whose rate per port can be set: class and id (CFG-MSG)
// and the CFG-MSGOUT key of its I2C port.
struct OutputMessage {
  const char* name;  // "NAV-PVT", "GGA"
  uint8_t cls, id;
  uint32_t i2cKey;
};
inline constexpr OutputMessage kOutputMessages[] = {
    {"NAV-PVT", 0x01, 0x07, 0x20910006},    {"NAV-SAT", 0x01, 0x35, 0x20910015},
    {"NAV-SIG", 0x01, 0x43, 0x20910345},    {"NAV-DOP", 0x01, 0x04, 0x20910038},
    {"NAV-STATUS", 0x01, 0x03, 0x2091001a}, {"GGA", 0xF0, 0x00, 0x209100ba},
    {"GLL", 0xF0, 0x01, 0x209100c9},        {"GSA", 0xF0, 0x02, 0x209100bf},
    {"GSV", 0xF0, 0x03, 0x209100c4},        {"RMC", 0xF0, 0x04, 0x209100ab},
    {"VTG", 0xF0, 0x05, 0x209100b0},
};
constexpr uint32_t MessageOutKey(const OutputMessage& m, Port port) {
  return m.i2cKey + static_cast<uint32_t>(port);
}
// The message of a CFG-MSGOUT key, with its port; null when none.
const OutputMessage* MessageOfKey(uint32_t key, Port& port);
const OutputMessage* MessageOfType(uint8_t cls, uint8_t id);

// Constellations: the gnssId of UBX messages and CFG-GNSS, and the
// CFG-SIGNAL key that switches the system on and off.
struct Constellation {
  const char* name;  // "gps" "sbas" "galileo" "beidou" "qzss" "glonass"
  uint8_t gnssId;
  uint32_t enableKey;
};
inline constexpr Constellation kConstellations[] = {
    {"gps", 0, 0x1031001f},     {"sbas", 1, 0x10310020}, {"galileo", 2, 0x10310021},
    {"beidou", 3, 0x10310022},  {"qzss", 5, 0x10310024}, {"glonass", 6, 0x10310025},
};
const Constellation* ConstellationOfKey(uint32_t key);
const Constellation* ConstellationOfGnssId(uint8_t gnssId);

}  // namespace ubx
