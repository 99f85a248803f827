#include "nmea/EpochClock.h"

#include "nmea/Primitives.h"

namespace nmea {
namespace {

// "GGA", "GNS", "RMC" after a two-letter talker: the sentences that report
// the fix and carry its epoch's time in field 1. An address starting with
// 'P' is a maker's own sentence (NMEA 0183: proprietary), not a talker's:
// "$PGRMC" is no RMC.
bool CarriesEpochTime(const char* line, const LineScan& scan) {
  const FieldTable& f = scan.fields;
  if (f.count < 2 || f.start[1] != 7 || line[0] != '$' || line[1] == 'P') return false;  // "$ttSSS,"
  const char* type = line + 3;
  return (type[0] == 'G' && type[1] == 'G' && type[2] == 'A') ||
         (type[0] == 'G' && type[1] == 'N' && type[2] == 'S') ||
         (type[0] == 'R' && type[1] == 'M' && type[2] == 'C');
}

}  // namespace

int32_t EpochTimeMs(const char* line, const LineScan& scan) {
  if (scan.checksum == ChecksumState::Wrong || !CarriesEpochTime(line, scan)) return -1;
  return TimeOfDayMs(scan.fields.Field(line, 1));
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
