#include "nmea/EpochClock.h"

#include <cstring>
#include <string_view>

#include "nmea/Primitives.h"

namespace nmea {
namespace {

constexpr uint32_t Word4(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// "GGA", "GNS", "RMC" after a two-letter talker: the sentences that report
// the fix and carry its epoch's time in field 1. An address starting with
// 'P' is a maker's own sentence (NMEA 0183: proprietary), not a talker's:
// "$PGRMC" is no RMC. With field 1 at 7, the line's bytes 0 to 6 are
// "$ttSSS,".
bool CarriesEpochTime(const char* line, const LineScan& scan) {
  const FieldTable& f = scan.fields;
  if (f.count < 2 || f.start[1] != 7 || line[0] != '$' || line[1] == 'P') return false;
  uint32_t type;
  std::memcpy(&type, line + 3, sizeof type);
  return type == Word4("GGA,") || type == Word4("GNS,") || type == Word4("RMC,");
}

// TimeOfDayMs, with the usual field of eight characters or more
// ("hhmmss.d...") read eight bytes at once.
int32_t FieldTimeMs(const char* field, std::size_t length) {
  if (length < 8) return TimeOfDayMs(field, length);
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kDotAt6 = uint64_t{0xFF} << 48;
  uint64_t w;
  std::memcpy(&w, field, sizeof w);
  if ((w & kDotAt6) != uint64_t{'.'} << 48) return TimeOfDayMs(field, length);
  w = (w & ~kDotAt6) | uint64_t{'0'} << 48;  // the point read as a zero digit
  // Every byte a digit: high nibble 3, and adding 6 carries out of no low nibble.
  if ((w & 0xF0 * kOnes) != 0x30 * kOnes || ((w + 6 * kOnes) & 0xF0 * kOnes) != 0x30 * kOnes) return -1;
  const uint64_t d = w - 0x30 * kOnes;
  // Digit pairs in 16-bit lanes: hours, minutes, seconds, tenths.
  const uint64_t v = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFULL;
  const auto h = static_cast<int32_t>(v & 0xFF), m = static_cast<int32_t>(v >> 16 & 0xFF);
  const auto s = static_cast<int32_t>(v >> 32 & 0xFF);
  if (h > 23 || m > 59 || s > 60) return -1;
  int32_t ms = ((h * 60 + m) * 60 + s) * 1000 + static_cast<int32_t>(v >> 48) * 100;
  for (std::size_t i = 8; i < length; ++i) {
    if (!IsDigit(field[i])) return -1;
    if (i < 10) ms += (field[i] - '0') * (i == 8 ? 10 : 1);  // decimals past the third add nothing
  }
  return ms;
}

}  // namespace

int32_t EpochTimeMs(const char* line, const LineScan& scan) {
  if (scan.checksum == ChecksumState::Wrong || !CarriesEpochTime(line, scan)) return -1;
  const std::string_view field = scan.fields.Field(line, 1);
  return FieldTimeMs(field.data(), field.size());
}

bool EpochClock::Line(const char* line, const LineScan& scan, double now) {
  return Time(EpochTimeMs(line, scan), now);
}

bool EpochClock::Time(int32_t utcMs, double now) {
  if (utcMs < 0 || utcMs == current_.utcMs) return false;
  EpochMark next;
  next.utcMs = utcMs;
  next.startedAt = now;
  next.number = current_.number + 1;
  if (current_.utcMs >= 0 && !newBase_) {
    int64_t step = int64_t{utcMs} - current_.utcMs;
    if (step < 0 && step + kMsPerDay <= kLongestStepMs) step += kMsPerDay;  // past midnight
    next.stepMs = step > 0 && step <= kLongestStepMs ? step : -1;
  }
  newBase_ = false;
  previous_ = current_;
  current_ = next;
  return true;
}

}  // namespace nmea
