// The six text readouts of the View page (date, time, fix status, speed,
// latitude, longitude) formatted from the fix and satellite record.
#pragma once
#include <string>

#include "nmea/Satellite.h"

namespace readouts {

// Texts shown before all four sentence kinds have been decoded.
inline constexpr const char* DatePlaceholder = "2004/00/00";
inline constexpr const char* TimePlaceholder = "00:00:00";
inline constexpr const char* StatusPlaceholder = "No Fix";
inline constexpr const char* SpeedPlaceholder = "0000";
inline constexpr const char* PositionPlaceholder = "00000000";

struct CalendarDate {
  int year;  // full year
  int month;
  int day;
  bool operator==(const CalendarDate&) const = default;
};

// The date dayShift (-1, 0, +1) days away, across month and year ends and
// leap days. A date that is no calendar date (such as the 99/99/99 of an
// RMC sentence without date) is returned unchanged.
CalendarDate ShiftDate(CalendarDate date, int dayShift);

std::string FormatDate(const CalendarDate& date);            // 2006/7/3
std::string FormatTime(int hour, int minute, int second);    // 8:5:3
std::string FormatSpeed(double kmh);                         // 22.8
// "No Fix", "2D" or "3D" for '1', '2', '3'; nullptr for anything else.
const char* FixStatusText(char fixType);

// Degrees, minutes and seconds of a raw ddmm.mmmm value, as shown:
// 2447.1234 -> 24:47 '7.4" (latitude: seconds field width 1, longitude: 2).
// Seconds that would show as 60.0 carry into the minutes and degrees.
struct Dms {
  long long degrees;
  long long minutes;
  double seconds;
};
Dms SplitDegrees(double raw);
std::string FormatLatitude(double raw);
std::string FormatLongitude(double raw);

// One refresh of the readouts from the record. With localTime the time
// (and the date with it) is the local time estimated from the position,
// which is also left in the record's localHour/localMinute/localSecond.
struct Texts {
  std::string date;
  std::string time;
  std::string fixMode;  // the fix type character's decimal code
  const char* status;   // nullptr: the status readout keeps its text
  std::string speed;
  std::string lat;
  std::string lon;
};
Texts Format(CSatellite& sat, bool localTime);

// The six readouts as the labels hold them from start-up on: placeholders
// until the record has seen GGA, GSA, GSV and RMC, then each refresh.
struct Panel {
  std::string date = DatePlaceholder;
  std::string time = TimePlaceholder;
  std::string status = StatusPlaceholder;
  std::string speed = SpeedPlaceholder;
  std::string lat = PositionPlaceholder;
  std::string lon = PositionPlaceholder;

  void Refresh(CSatellite& sat, bool localTime);
};

}  // namespace readouts
