// UBX frames Fixora sends to a u-blox receiver, built into the caller's
// buffer without allocation (or as a string, for streams built in memory). Source: the u-blox receiver description
// (interface description), "UBX protocol": frame structure and checksum,
// and UBX-CFG-RST (reset receiver / clear backup data structures).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ubx {

// B5 62, class, id, two length bytes ... two checksum bytes.
inline constexpr std::size_t kFrameOverhead = 8;

// A message as the interface description names it: class and id.
struct MessageType {
  uint8_t cls;
  uint8_t id;
};
inline constexpr MessageType kCfgRstType{0x06, 0x04};

// Frames a payload of n bytes into out, which must hold n + kFrameOverhead
// bytes: sync characters, class, id, length (little-endian), payload, and
// the 8-bit Fletcher checksum over class to the payload's end. Returns the
// frame's length.
std::size_t WriteFrame(MessageType type, const uint8_t* payload, std::size_t n, uint8_t* out);
// The same frame as a string, for whole streams built in memory (the
// simulator, tests, benchmarks, fuzzing); the payload is at most 65,535 bytes.
std::string FrameOf(MessageType type, std::string_view payload);

// UBX-CFG-RST: navBbrMask says which battery-backed data the reset clears
// (0x0000 hot start, 0x0001 warm start: ephemeris, 0xFFFF cold start: all);
// resetMode says how the receiver restarts.
namespace cfg_rst {
inline constexpr uint16_t kHotStart = 0x0000;
inline constexpr uint16_t kWarmStart = 0x0001;
inline constexpr uint16_t kColdStart = 0xFFFF;
// A controlled software reset of the GNSS part only: the receiver's port
// stays up, so the link and its settings survive the restart.
inline constexpr uint8_t kGnssOnlySoftwareReset = 0x02;
inline constexpr std::size_t kPayloadSize = 4;
inline constexpr std::size_t kFrameSize = kPayloadSize + kFrameOverhead;
}  // namespace cfg_rst

// The whole CFG-RST frame into out (cfg_rst::kFrameSize bytes); returns
// its length.
std::size_t WriteReset(uint16_t navBbrMask, uint8_t resetMode, uint8_t* out);

}  // namespace ubx
