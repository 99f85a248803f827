/*
 * Holds the rules by which the framer recognises and checks each binary protocol, and helpers that
 * label a checked frame. Per sync byte, a FrameRules entry gives how many header bytes to hold
 * before the length can be read, a function turning that header into the frame's total length (0
 * when it cannot start a frame), and a checksum test on the whole frame. RulesFor picks the entry;
 * Crc24q and Fletcher8 serve the RTCM 3 and UBX checks; Describe builds a bracketed label from the
 * sorted UBX name table.
 */
#include "frame/Frames.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

namespace frame {
namespace {

// Total is 6 header bytes plus the little-endian payload length plus 2 checksum bytes: h[4]=0x10,
// h[5]=0x00 gives 24. A wrong second sync byte or an oversized length gives 0.
std::size_t UbxTotal(const uint8_t* h) {
  if (h[1] != 0x62) return 0;
  const std::size_t length = h[4] | static_cast<std::size_t>(h[5]) << 8;
  return length <= kUbxMaxPayload ? 8 + length : 0;
}

// The checksum covers class, id, length and payload, total - 4 bytes from byte 2, sent low byte
// first.
bool UbxIntact(const uint8_t* f, std::size_t total) {
  const uint16_t sum = Fletcher8(f + 2, total - 4);
  return f[total - 2] == (sum & 0xFF) && f[total - 1] == sum >> 8;
}

// The length is the low two bits of h[1] then h[2]: 0x01, 0x13 gives 275, so 3 + 275 + 3 = 281. A
// zero length still gives a 6-byte frame.
std::size_t Rtcm3Total(const uint8_t* h) {
  if ((h[1] & 0xFC) != 0) return 0;  // reserved bits
  return 6 + ((static_cast<std::size_t>(h[1]) & 0x03) << 8 | h[2]);
}

// The CRC covers everything before its own three bytes and is sent most significant byte first.
bool Rtcm3Intact(const uint8_t* f, std::size_t total) {
  const uint32_t sent = static_cast<uint32_t>(f[total - 3]) << 16 |
                        static_cast<uint32_t>(f[total - 2]) << 8 | f[total - 1];
  return Crc24q(f, total - 3) == sent;
}

// The 15-bit big-endian length, plus 4 header bytes, 2 checksum bytes and 2 end bytes; a zero
// length is refused.
std::size_t SirfTotal(const uint8_t* h) {
  if (h[1] != 0xA2 || (h[2] & 0x80) != 0) return 0;
  const std::size_t length = static_cast<std::size_t>(h[2]) << 8 | h[3];
  return length >= 1 && length <= kSirfMaxPayload ? 8 + length : 0;  // at least the message id
}

// The payload sum kept to 15 bits, sent big-endian after the payload, then the end bytes 0xB0
// 0xB3.
bool SirfIntact(const uint8_t* f, std::size_t total) {
  const std::size_t length = total - 8;
  unsigned sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += f[4 + i];
  const unsigned sent = static_cast<unsigned>(f[4 + length]) << 8 | f[5 + length];
  return (sum & 0x7FFF) == sent && f[total - 2] == 0xB0 && f[total - 1] == 0xB3;
}

// header counts the bytes through each protocol's length field, which its total function reads.
constexpr FrameRules kRules[] = {
    {Protocol::Ubx, 0xB5, 6, &UbxTotal, &UbxIntact},
    {Protocol::Rtcm3, 0xD3, 3, &Rtcm3Total, &Rtcm3Intact},
    {Protocol::SirfBinary, 0xA0, 4, &SirfTotal, &SirfIntact},
};

// CRC-24Q, four bytes a step: the 24-bit register is kept in the top
// bits of 32; kCrc24q[k][x] is the register after byte x and k zero bytes.
constexpr uint32_t kCrc24qPoly = 0x864CFB << 8;
// Row 0 runs each byte, placed in the register's top 8 bits, through eight polynomial steps; each
// later row shifts the previous entry one byte further and folds the byte leaving the top back in
// through row 0.
constexpr auto kCrc24q = [] {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (uint32_t x = 0; x < 256; ++x) {
    uint32_t r = x << 24;
    for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ kCrc24qPoly : r << 1;
    t[0][x] = r;
  }
  for (std::size_t k = 1; k < 4; ++k)
    for (std::size_t x = 0; x < 256; ++x) t[k][x] = (t[k - 1][x] << 8) ^ t[0][t[k - 1][x] >> 24];
  return t;
}();

// UBX messages by class and id (u-blox receiver descriptions, M8 to F9),
// sorted by class, then id.
struct UbxMessage {
  uint8_t cls, id;
  const char* name;
};

constexpr UbxMessage kUbxMessages[] = {
    {0x01, 0x01, "NAV-POSECEF"},   {0x01, 0x02, "NAV-POSLLH"},    {0x01, 0x03, "NAV-STATUS"},
    {0x01, 0x04, "NAV-DOP"},       {0x01, 0x05, "NAV-ATT"},       {0x01, 0x06, "NAV-SOL"},
    {0x01, 0x07, "NAV-PVT"},       {0x01, 0x09, "NAV-ODO"},       {0x01, 0x10, "NAV-RESETODO"},
    {0x01, 0x11, "NAV-VELECEF"},   {0x01, 0x12, "NAV-VELNED"},    {0x01, 0x13, "NAV-HPPOSECEF"},
    {0x01, 0x14, "NAV-HPPOSLLH"},  {0x01, 0x20, "NAV-TIMEGPS"},   {0x01, 0x21, "NAV-TIMEUTC"},
    {0x01, 0x22, "NAV-CLOCK"},     {0x01, 0x23, "NAV-TIMEGLO"},   {0x01, 0x24, "NAV-TIMEBDS"},
    {0x01, 0x25, "NAV-TIMEGAL"},   {0x01, 0x26, "NAV-TIMELS"},    {0x01, 0x27, "NAV-TIMEQZSS"},
    {0x01, 0x30, "NAV-SVINFO"},    {0x01, 0x31, "NAV-DGPS"},      {0x01, 0x32, "NAV-SBAS"},
    {0x01, 0x34, "NAV-ORB"},       {0x01, 0x35, "NAV-SAT"},       {0x01, 0x36, "NAV-COV"},
    {0x01, 0x39, "NAV-GEOFENCE"},  {0x01, 0x3B, "NAV-SVIN"},      {0x01, 0x3C, "NAV-RELPOSNED"},
    {0x01, 0x42, "NAV-SLAS"},      {0x01, 0x43, "NAV-SIG"},       {0x01, 0x60, "NAV-AOPSTATUS"},
    {0x01, 0x61, "NAV-EOE"},       {0x02, 0x13, "RXM-SFRBX"},     {0x02, 0x14, "RXM-MEASX"},
    {0x02, 0x15, "RXM-RAWX"},      {0x02, 0x32, "RXM-RTCM"},      {0x02, 0x41, "RXM-PMREQ"},
    {0x02, 0x59, "RXM-RLM"},       {0x04, 0x00, "INF-ERROR"},     {0x04, 0x01, "INF-WARNING"},
    {0x04, 0x02, "INF-NOTICE"},    {0x04, 0x03, "INF-TEST"},      {0x04, 0x04, "INF-DEBUG"},
    {0x05, 0x00, "ACK-NAK"},       {0x05, 0x01, "ACK-ACK"},       {0x06, 0x00, "CFG-PRT"},
    {0x06, 0x01, "CFG-MSG"},       {0x06, 0x02, "CFG-INF"},       {0x06, 0x04, "CFG-RST"},
    {0x06, 0x06, "CFG-DAT"},       {0x06, 0x08, "CFG-RATE"},      {0x06, 0x09, "CFG-CFG"},
    {0x06, 0x11, "CFG-RXM"},       {0x06, 0x13, "CFG-ANT"},       {0x06, 0x16, "CFG-SBAS"},
    {0x06, 0x17, "CFG-NMEA"},      {0x06, 0x1B, "CFG-USB"},       {0x06, 0x1E, "CFG-ODO"},
    {0x06, 0x23, "CFG-NAVX5"},     {0x06, 0x24, "CFG-NAV5"},      {0x06, 0x31, "CFG-TP5"},
    {0x06, 0x39, "CFG-ITFM"},      {0x06, 0x3B, "CFG-PM2"},       {0x06, 0x3E, "CFG-GNSS"},
    {0x06, 0x47, "CFG-LOGFILTER"}, {0x06, 0x57, "CFG-PWR"},       {0x06, 0x5C, "CFG-HNR"},
    {0x06, 0x69, "CFG-GEOFENCE"},  {0x06, 0x70, "CFG-DGNSS"},     {0x06, 0x71, "CFG-TMODE3"},
    {0x06, 0x86, "CFG-PMS"},       {0x06, 0x8A, "CFG-VALSET"},    {0x06, 0x8B, "CFG-VALGET"},
    {0x06, 0x8C, "CFG-VALDEL"},    {0x09, 0x14, "UPD-SOS"},       {0x0A, 0x02, "MON-IO"},
    {0x0A, 0x04, "MON-VER"},       {0x0A, 0x06, "MON-MSGPP"},     {0x0A, 0x07, "MON-RXBUF"},
    {0x0A, 0x08, "MON-TXBUF"},     {0x0A, 0x09, "MON-HW"},        {0x0A, 0x0B, "MON-HW2"},
    {0x0A, 0x21, "MON-RXR"},       {0x0A, 0x27, "MON-PATCH"},     {0x0A, 0x28, "MON-GNSS"},
    {0x0A, 0x2E, "MON-SMGR"},      {0x0A, 0x31, "MON-SPAN"},      {0x0A, 0x36, "MON-COMMS"},
    {0x0A, 0x37, "MON-HW3"},       {0x0A, 0x38, "MON-RF"},        {0x0A, 0x39, "MON-SYS"},
    {0x0B, 0x01, "AID-INI"},       {0x0B, 0x02, "AID-HUI"},       {0x0B, 0x30, "AID-ALM"},
    {0x0B, 0x31, "AID-EPH"},       {0x0B, 0x33, "AID-AOP"},       {0x0D, 0x01, "TIM-TP"},
    {0x0D, 0x03, "TIM-TM2"},       {0x0D, 0x04, "TIM-SVIN"},      {0x0D, 0x06, "TIM-VRFY"},
    {0x0D, 0x12, "TIM-TOS"},       {0x0D, 0x13, "TIM-SMEAS"},     {0x0D, 0x15, "TIM-VCOCAL"},
    {0x0D, 0x16, "TIM-FCHG"},      {0x0D, 0x17, "TIM-HOC"},       {0x10, 0x02, "ESF-MEAS"},
    {0x10, 0x03, "ESF-RAW"},       {0x10, 0x10, "ESF-STATUS"},    {0x10, 0x14, "ESF-ALG"},
    {0x10, 0x15, "ESF-INS"},       {0x13, 0x00, "MGA-GPS"},       {0x13, 0x02, "MGA-GAL"},
    {0x13, 0x03, "MGA-BDS"},       {0x13, 0x05, "MGA-QZSS"},      {0x13, 0x06, "MGA-GLO"},
    {0x13, 0x20, "MGA-ANO"},       {0x13, 0x21, "MGA-FLASH"},     {0x13, 0x40, "MGA-INI"},
    {0x13, 0x60, "MGA-ACK"},       {0x13, 0x80, "MGA-DBD"},       {0x21, 0x03, "LOG-ERASE"},
    {0x21, 0x04, "LOG-STRING"},    {0x21, 0x07, "LOG-CREATE"},    {0x21, 0x08, "LOG-INFO"},
    {0x21, 0x09, "LOG-RETRIEVE"},  {0x21, 0x0B, "LOG-RETRIEVEPOS"}, {0x21, 0x0D, "LOG-RETRIEVESTRING"},
    {0x21, 0x0E, "LOG-FINDTIME"},  {0x21, 0x0F, "LOG-RETRIEVEPOSEXTRA"}, {0x27, 0x03, "SEC-UNIQID"},
    {0x28, 0x00, "HNR-PVT"},       {0x28, 0x01, "HNR-ATT"},       {0x28, 0x02, "HNR-INS"},
};

// Each pair must be strictly greater than the one before, so a duplicate fails too; UbxName's
// binary search depends on it.
constexpr bool Sorted() {
  for (std::size_t i = 1; i < std::size(kUbxMessages); ++i) {
    const auto& a = kUbxMessages[i - 1];
    const auto& b = kUbxMessages[i];
    if (a.cls > b.cls || (a.cls == b.cls && a.id >= b.id)) return false;
  }
  return true;
}
static_assert(Sorted(), "the UBX table is searched by halves");

}  // namespace

// Null for a byte that starts none of the three protocols.
const FrameRules* RulesFor(uint8_t b) {
  for (const FrameRules& r : kRules)
    if (r.sync == b) return &r;
  return nullptr;
}

// Each four-byte step XORs the bytes into the register's top, then looks each register byte up in
// the row for how many bytes follow it; leftovers go one at a time through row 0. The low 8 bits
// stay zero, so shifting right by 8 gives the 24-bit CRC.
uint32_t Crc24q(const uint8_t* bytes, std::size_t n) {
  uint32_t r = 0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    r ^= static_cast<uint32_t>(bytes[i]) << 24 | static_cast<uint32_t>(bytes[i + 1]) << 16 |
         static_cast<uint32_t>(bytes[i + 2]) << 8 | bytes[i + 3];
    r = kCrc24q[3][r >> 24] ^ kCrc24q[2][(r >> 16) & 0xFF] ^ kCrc24q[1][(r >> 8) & 0xFF] ^
        kCrc24q[0][r & 0xFF];
  }
  for (; i < n; ++i) r = (r << 8) ^ kCrc24q[0][(r >> 24) ^ bytes[i]];
  return r >> 8;
}

// Both sums wrap at 256; a goes in the low byte, the order UbxIntact compares against the frame's
// last two bytes.
uint16_t Fletcher8(const uint8_t* bytes, std::size_t n) {
  uint8_t a = 0, b = 0;
  for (std::size_t i = 0; i < n; ++i) {
    a = static_cast<uint8_t>(a + bytes[i]);
    b = static_cast<uint8_t>(b + a);
  }
  return static_cast<uint16_t>(a | b << 8);
}

// The overhead each total function adds; the last return serves only a value outside the
// enumeration.
std::size_t PayloadLength(const BinaryFrame& f) {
  switch (f.protocol) {
    case Protocol::Ubx: return f.length - 8;
    case Protocol::Rtcm3: return f.length - 6;
    case Protocol::SirfBinary: return f.length - 8;
  }
  return 0;
}

// cls * 256 + id orders pairs as the table is sorted. An unknown pair is written in hex: 0x01,
// 0x99 gives "UBX 0x01 0x99".
std::string UbxName(uint8_t cls, uint8_t id) {
  const auto* it = std::lower_bound(std::begin(kUbxMessages), std::end(kUbxMessages), cls * 256 + id,
                                    [](const UbxMessage& m, int key) { return m.cls * 256 + m.id < key; });
  if (it != std::end(kUbxMessages) && it->cls == cls && it->id == id) return std::string("UBX ") + it->name;
  char hex[16];
  std::snprintf(hex, sizeof hex, "UBX 0x%02X 0x%02X", cls, id);
  return hex;
}

// A 100-byte UBX frame of class 0x01, id 0x07 gives "[UBX NAV-PVT 92 bytes]"; RTCM 3 payload bytes
// 0x3E 0xD0 give message 1005; SiRF uses the first payload byte.
std::string Describe(const BinaryFrame& f) {
  const std::size_t payload = PayloadLength(f);
  std::string name;
  switch (f.protocol) {
    case Protocol::Ubx: name = UbxName(f.bytes[2], f.bytes[3]); break;
    case Protocol::Rtcm3:
      // The message number: the payload's first 12 bits; an empty frame has none.
      name = payload >= 2 ? "RTCM3 " + std::to_string(f.bytes[3] << 4 | f.bytes[4] >> 4) : "RTCM3";
      break;
    case Protocol::SirfBinary: name = "SiRF " + std::to_string(f.bytes[4]); break;
  }
  return "[" + name + " " + std::to_string(payload) + " bytes]";
}

}  // namespace frame
