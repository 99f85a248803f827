/*
 * Guesses a UTC offset from a position. ZoneRegionFromPosition picks a region from the hemisphere
 * and longitude. OffsetCode scans that region's bands for the first whose ranges hold the absolute
 * latitude and longitude, and ZoneOffsetFromPosition gives the code its sign from the longitude.
 * ComputeLocalTime adds that offset to a UTC time of day, wrapping the hours and reporting any
 * change of day.
 */
#include "timezone/TimeZone.h"

#include <cmath>
#include <limits>
#include <span>

namespace tz {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

// An interval of |lat| or |lon|; each end open or closed, as the band says.
struct Range {
  double lo;
  bool loClosed;
  double hi;
  bool hiClosed;
  bool Contains(double v) const {
    return (loClosed ? v >= lo : v > lo) && (hiClosed ? v <= hi : v < hi);
  }
};

constexpr Range Any{-Inf, true, Inf, true};
constexpr Range AtMost(double x) { return {-Inf, true, x, true}; }
constexpr Range Below(double x) { return {-Inf, true, x, false}; }
constexpr Range Above(double x) { return {x, false, Inf, true}; }
constexpr Range AtLeast(double x) { return {x, true, Inf, true}; }
constexpr Range OverUpTo(double lo, double hi) { return {lo, false, hi, true}; }   // (lo, hi]
constexpr Range FromBelow(double lo, double hi) { return {lo, true, hi, false}; }  // [lo, hi)
constexpr Range Closed(double lo, double hi) { return {lo, true, hi, true}; }      // [lo, hi]

// Offset code: hours * 100 + minutes, without sign.
struct Band {
  Range lat;
  Range lon;
  int16_t code;
};

// Bands are tried in order and the first match wins, so a catch-all such as {Any, Any, ...} must
// come last.
constexpr Band Region1[] = {
    {AtMost(18), AtLeast(70), 500},
    {AtMost(25), AtMost(50), 400},
    {Any, Any, 300},
};

constexpr Band Region2[] = {
    {AtMost(50), AtMost(88), 500},
    {AtMost(50), OverUpTo(88, 108), 600},
    {AtMost(50), OverUpTo(108, 118), 700},
    {AtMost(50), OverUpTo(118, 125), 800},
    {AtMost(50), Above(125), 0},
    {Above(50), AtMost(60), 330},
    {Above(50), OverUpTo(60, 65), 400},
    {Above(50), OverUpTo(65, 90), 500},
    {Above(50), OverUpTo(90, 108), 600},
    {Above(50), OverUpTo(108, 120), 700},
    {Above(50), OverUpTo(120, 140), 800},
    {Above(50), Above(140), 900},
};

constexpr Band Region3[] = {
    {Any, AtMost(21.5), 100},
    {Any, OverUpTo(21.5, 35), 200},
    {Any, Above(35), 300},
};

constexpr Band Region4[] = {
    {Any, AtMost(130), 800},
    {Any, OverUpTo(130, 145), 930},
    {Any, Above(145), 1000},
};

// Longitude exactly 180 misses the open (160, 180) band and falls to the closed [180, 180] band
// with code 0.
constexpr Band Region5[] = {
    {Above(50), AtMost(110), 700},
    {Above(50), OverUpTo(110, 130), 900},
    {Above(50), OverUpTo(130, 143), 1000},
    {Above(50), OverUpTo(143, 160), 1100},
    {Above(50), Range{160, false, 180, false}, 1200},
    {Above(50), Closed(180, 180), 0},
    {Closed(40, 50), AtMost(130), 800},
    {Closed(40, 50), OverUpTo(130, 150), 1100},
    {Closed(40, 50), Above(150), 0},
    {FromBelow(30, 40), Below(125), 800},
    {FromBelow(30, 40), Closed(125, 150), 900},
    {FromBelow(30, 40), Above(150), 0},
    {FromBelow(21, 30), AtMost(90), 530},
    {FromBelow(21, 30), OverUpTo(90, 125), 800},
    {FromBelow(21, 30), Above(125), 0},
    {Below(21), AtMost(95), 530},
    {Below(21), OverUpTo(95, 110), 700},
    {Below(21), Above(110), 0},
};

constexpr Band Region6[] = {
    {Any, Any, 0},
};

constexpr Band Region7[] = {
    {Below(35), AtMost(5), 0},
    {Below(35), OverUpTo(5, 25), 100},
    {Below(35), OverUpTo(25, 60), 300},
    {Below(35), Above(60), 0},
    {AtLeast(35), AtMost(20), 100},
    {AtLeast(35), OverUpTo(20, 30), 200},
    {AtLeast(35), OverUpTo(30, 52), 300},
    {AtLeast(35), Above(52), 500},
};

// Index = region; region 0 has no bands.
constexpr std::span<const Band> RegionTables[] = {
    {}, Region1, Region2, Region3, Region4, Region5, Region6, Region7,
};

// A region without bands, such as 0, or one beyond the table gives code 0, as does a position that
// no band holds.
int16_t OffsetCode(uint8_t region, double absLat, double absLon) {
  if (region >= std::size(RegionTables)) return 0;
  for (const Band& band : RegionTables[region]) {
    if (band.lat.Contains(absLat) && band.lon.Contains(absLon)) return band.code;
  }
  return 0;
}

bool IsPlaceholderTime(int hour, int minute, int second) {
  return hour == 99 && minute == 99 && second == 99;
}

bool IsTimeOfDay(int hour, int minute) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

}  // namespace

uint8_t ZoneRegionFromPosition(double lat, double lon) {
  const double absLon = std::fabs(lon);
  const bool south = lat < 0;
  const bool west = lon < 0;
  // Latitude 0 counts as north and longitude 0 as east; 40, -74 is north and west with |lon| 74,
  // so region 2.
  if (south && west) return 1;
  if (south) {
    if (absLon >= 10 && absLon <= 50) return 3;
    if (absLon >= 113 && absLon <= 154) return 4;
    return 0;
  }
  if (west) {
    if (absLon >= 50 && absLon < 180) return 2;
    if (absLon <= 30) return 6;
    return 0;
  }
  if (absLon >= 70 && absLon <= 180) return 5;
  if (absLon < 70) return 7;
  // Reached only for |lon| over 180, or for a coordinate such as NaN that compares false with
  // everything.
  return 0;
}

ZoneOffset ZoneOffsetFromPosition(double lat, double lon) {
  // The sign comes from the longitude, not the band. In region 2 the band |lat| ≤ 50, |lon| ≤ 88
  // gives 500, west makes it -500, and that splits into sign -1, 5 h, 0 min.
  const int16_t sign = lon < 0 ? -1 : 1;
  const uint8_t region = ZoneRegionFromPosition(lat, lon);
  const int16_t code =
      static_cast<int16_t>(OffsetCode(region, std::fabs(lat), std::fabs(lon)) * sign);
  ZoneOffset offset;
  offset.zoneSign = code < 0 ? -1 : 1;
  const int magnitude = code < 0 ? -code : code;
  offset.zoneHours = static_cast<int16_t>(magnitude / 100);
  offset.zoneMinutes = static_cast<int16_t>(magnitude % 100);
  return offset;
}

LocalTime ComputeLocalTime(int8_t hour, int8_t minute, int8_t second, double lat, double lon) {
  const ZoneOffset zone = ZoneOffsetFromPosition(lat, lon);
  int h = hour;
  int m = minute;
  const int s = second;
  if (IsPlaceholderTime(h, m, s)) return {h, m, s, 0};

  int dayShift = 0;
  // The day shift uses minutes since midnight plus the signed offset: 03:10 at -5:00 gives 190 -
  // 300 = -110, so the day before. Times outside 00:00 to 23:59 keep dayShift 0.
  if (IsTimeOfDay(h, m)) {
    const int total = h * 60 + m + zone.zoneSign * (zone.zoneHours * 60 + zone.zoneMinutes);
    dayShift = total < 0 ? -1 : total >= 24 * 60 ? 1 : 0;
  }

  if (zone.zoneHours != 0) {
    h += zone.zoneHours * zone.zoneSign;
    // Hours and minutes are added separately: 03:10 at -5:00 gives hour -2, which wraps to 22, so
    // 22:10.
    if (h > 23 || h < 0) h = (h + 24) % 24;
  }
  // Minutes carry into the hour: 20:45 at +5:30 gives hour 25, wrapped to 1, then minute 75
  // becomes 15 and the hour 2. The result is 02:15 with dayShift +1, since 1245 + 330 = 1575 ≥
  // 1440.
  if (zone.zoneMinutes != 0) {
    if (zone.zoneSign < 0) {
      m -= zone.zoneMinutes;
      if (m < 0) {
        m += 60;
        if (--h < 0) h += 24;
      }
    } else {
      m += zone.zoneMinutes;
      if (m > 59) {
        m -= 60;
        if (++h > 23) h -= 24;
      }
    }
  }
  return {h, m, s, dayShift};
}

}  // namespace tz
