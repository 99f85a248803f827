// The binary frames a receiver interleaves with NMEA: how each starts, how
// long it is, how it is checked, and its one readable list line.
//   UBX: u-blox receiver description: B5 62, class, id, payload length
//     (16 bits, little-endian), payload, 8-bit Fletcher checksum over class
//     to the payload's end.
//   RTCM 3: RTCM 10403 (transport layer): D3, 6 reserved zero bits and a
//     10-bit payload length, payload, CRC-24Q over everything before it.
//   SiRF binary: SiRF binary protocol reference: A0 A2, 15-bit payload
//     length (big-endian), payload starting with the message id, 15-bit
//     sum of the payload bytes (big-endian), B0 B3.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace frame {

enum class Protocol : uint8_t { Ubx, Rtcm3, SirfBinary };

// A whole frame as received, first sync byte to last byte.
struct BinaryFrame {
  Protocol protocol;
  const uint8_t* bytes;
  std::size_t length;
};

// Longest payloads taken as frames; a longer claim is noise. UBX: the
// largest output messages (raw measurements of 255 signals) stay below it.
// RTCM 3: what 10 bits can say. SiRF binary: under 1023 bytes in practice.
constexpr std::size_t kUbxMaxPayload = 8192;
constexpr std::size_t kRtcm3MaxPayload = 1023;
constexpr std::size_t kSirfMaxPayload = 1023;
constexpr std::size_t kMaxFrame = kUbxMaxPayload + 8;

// How a frame of one protocol is told apart; one entry per protocol.
struct FrameRules {
  Protocol protocol;
  uint8_t sync;        // the first byte
  std::size_t header;  // bytes up to the end of the length field
  // The whole frame's length from its header, or 0 when the header rules
  // the frame out (wrong second sync byte, reserved bits, length cap).
  std::size_t (*total)(const uint8_t* header);
  // The checksum (and end bytes) of a frame of that total length.
  bool (*intact)(const uint8_t* frame, std::size_t total);
};

// The rules for a frame starting with byte b, or null.
const FrameRules* RulesFor(uint8_t b);

uint32_t Crc24q(const uint8_t* bytes, std::size_t n);
// CK_A in the low byte, CK_B in the high byte.
uint16_t Fletcher8(const uint8_t* bytes, std::size_t n);

// The payload's length (the frame's length field).
std::size_t PayloadLength(const BinaryFrame& f);

// "UBX NAV-PVT", "UBX 0x01 0x99" for a class and id not in the table.
std::string UbxName(uint8_t cls, uint8_t id);

// The list line: "[UBX NAV-PVT 92 bytes]", "[RTCM3 1077 230 bytes]",
// "[SiRF 41 91 bytes]": protocol, message, payload length.
std::string Describe(const BinaryFrame& f);

}  // namespace frame
