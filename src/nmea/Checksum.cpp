#include "nmea/Checksum.h"

#include <cstring>

#include "nmea/Primitives.h"

namespace nmea {

uint8_t XorOf(const char* begin, const char* end) {
  uint8_t x = 0;
  for (const char* p = begin; p < end; ++p) x ^= static_cast<uint8_t>(*p);
  return x;
}

ChecksumState CheckLine(const char* line, std::size_t length) {
  if (length == 0 || line[0] != '$') return ChecksumState::Absent;
  const auto* star = static_cast<const char*>(std::memchr(line + 1, '*', length - 1));
  if (star == nullptr) return ChecksumState::Absent;
  const std::size_t i = static_cast<std::size_t>(star - line);
  if (i + 2 >= length) return ChecksumState::Absent;  // fewer than two characters follow
  const int sent = HexPair(line + i + 1);
  if (sent < 0) return ChecksumState::Absent;
  if (std::memchr(line, '\0', length) != nullptr) return ChecksumState::Wrong;
  return sent == XorOf(line + 1, star) ? ChecksumState::Valid : ChecksumState::Wrong;
}

void HexByte(uint8_t value, char out[2]) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out[0] = kDigits[value >> 4];
  out[1] = kDigits[value & 0x0F];
}

}  // namespace nmea
