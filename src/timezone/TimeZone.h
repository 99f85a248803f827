// Local time guessed from the position alone: seven coarse regions, each
// with a fixed table of latitude/longitude bands and their UTC offsets.
#pragma once
#include <cstdint>

namespace tz {

// An offset split as the time arithmetic uses it: zoneSign * (zoneHours h
// + zoneMinutes min), with zoneHours and zoneMinutes never negative.
struct ZoneOffset {
  int16_t zoneHours = 0;
  int16_t zoneSign = 1;
  int16_t zoneMinutes = 0;
};

struct LocalTime {
  int32_t localHour = 0;
  int32_t localMinute = 0;
  int32_t localSecond = 0;
  // -1, 0 or +1: the calendar day the local time falls on, against UTC.
  int dayShift = 0;
};

// Region 1..7 for a position in decimal degrees (south and west negative);
// 0 when no region covers it.
uint8_t ZoneRegionFromPosition(double lat, double lon);

// Offset of the band the position falls in; 0 h 00 min outside every band.
ZoneOffset ZoneOffsetFromPosition(double lat, double lon);

// UTC time plus the offset of the position, wrapped to 0..23 h. The
// placeholder time 99:99:99 (an RMC sentence without time) stays as it is.
LocalTime ComputeLocalTime(int8_t hour, int8_t minute, int8_t second, double lat, double lon);

}  // namespace tz
