/*
 * Turns the decoded record into the View page's readout texts. Format builds each text from the
 * record. When asked, it first moves the UTC time and RMC date to local time, which also writes
 * the local fields back into the record. Panel::Refresh then copies the texts into its labels.
 * Positions go through SplitDegrees, which clamps the raw ddmm.mmmm value and carries seconds that
 * would show as 60.0.
 */
#include "nmea/Readouts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "nmea/Dispatch.h"
#include "nmea/Primitives.h"
#include "timezone/TimeZone.h"

namespace readouts {
namespace {

// Formats once into a buffer that holds every readout of a sane record;
// only an extreme value (a speed of 1e300 km/h) is formatted a second time.
template <typename... Args>
std::string Printf(const char* format, Args... args) {
  // snprintf returns the full length even when it cuts the text, so a longer text is formatted
  // again into a string of exactly that size, plus the terminator's byte.
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, format, args...);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
  std::string text(static_cast<std::size_t>(n), '\0');
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

using nmea::DaysInMonth;

bool IsCalendarDate(const CalendarDate& d) { return nmea::IsCalendarDate(d.year, d.month, d.day); }

// Larger raw values carry no position; the bound keeps the integer
// conversion defined whatever a sentence held.
constexpr double RawLimit = 1e15;

std::string FormatPosition(double raw, const char* format) {
  const Dms dms = SplitDegrees(raw);
  return Printf(format, dms.degrees, ':', dms.minutes, " '", dms.seconds, '"');
}

}  // namespace

CalendarDate ShiftDate(CalendarDate date, int dayShift) {
  // Any positive shift moves one day forward and any negative shift one day back. A non-calendar
  // date, such as year 2099 and month 99 from an empty RMC date, is returned as it is.
  if (dayShift == 0 || !IsCalendarDate(date)) return date;
  if (dayShift > 0) {
    if (++date.day > DaysInMonth(date.year, date.month)) {
      date.day = 1;
      if (++date.month > 12) {
        date.month = 1;
        ++date.year;
      }
    }
  } else if (--date.day < 1) {
    if (--date.month < 1) {
      date.month = 12;
      --date.year;
    }
    // The previous month's last day: 2024/3/1 shifted by -1 gives 2024/2/29.
    date.day = DaysInMonth(date.year, date.month);
  }
  return date;
}

std::string FormatDate(const CalendarDate& date) {
  return Printf("%d/%d/%d", date.year, date.month, date.day);
}

std::string FormatTime(int hour, int minute, int second) {
  return Printf("%d:%d:%d", hour, minute, second);
}

std::string FormatSpeed(double kmh) { return Printf("%2.1f", kmh); }

const char* FixStatusText(char fixType) {
  static constexpr struct {
    char type;
    const char* text;
  } table[] = {{'1', "No Fix"}, {'2', "2D"}, {'3', "3D"}};
  for (const auto& entry : table) {
    if (entry.type == fixType) return entry.text;
  }
  return nullptr;
}

Dms SplitDegrees(double raw) {
  // NaN fails the comparison as well and becomes +RawLimit, so the cast to long long below is
  // always defined.
  if (!(std::fabs(raw) <= RawLimit)) raw = raw < 0 ? -RawLimit : RawLimit;
  const auto whole = static_cast<long long>(raw);
  // 2447.1234 gives whole 2447, degrees 24, minutes 47 and seconds 0.1234 * 60 = 7.404; a negative
  // value gives negative parts.
  Dms dms{whole / 100, whole - 100 * (whole / 100), (raw - static_cast<double>(whole)) * 60};
  char shown[32];
  std::snprintf(shown, sizeof shown, "%.1f", std::fabs(dms.seconds));
  // Checks the text the readout would show. 2447.99999 gives 59.9994 seconds, shown as 60.0, so
  // the result is 24:48 0.0. For -2459.99999 the sign is -1 and the minutes go from -59 to -60,
  // carrying into degrees -25.
  if (std::strcmp(shown, "60.0") == 0) {
    const int sign = raw < 0 ? -1 : 1;
    dms.seconds = 0;
    dms.minutes += sign;
    if (dms.minutes == 60 * sign) {
      dms.minutes = 0;
      dms.degrees += sign;
    }
  }
  return dms;
}

std::string FormatLatitude(double raw) { return FormatPosition(raw, "%lld%c%lld%s%1.1f%c"); }
std::string FormatLongitude(double raw) { return FormatPosition(raw, "%lld%c%lld%s%2.1f%c"); }

Texts Format(CSatellite& sat, bool localTime) {
  CalendarDate date{sat.year + 2000, sat.month, sat.day};
  Texts texts;
  if (localTime) {
    const tz::LocalTime local =
        tz::ComputeLocalTime(sat.utcHour, sat.utcMinute, sat.utcSecond, sat.latDeg, sat.lonDeg);
    sat.localHour = local.localHour;
    sat.localMinute = local.localMinute;
    sat.localSecond = local.localSecond;
    date = ShiftDate(date, local.dayShift);
    texts.time = FormatTime(local.localHour, local.localMinute, local.localSecond);
  } else {
    texts.time = FormatTime(sat.utcHour, sat.utcMinute, sat.utcSecond);
  }
  texts.date = FormatDate(date);
  // %d prints the fix type character's code, so '3' shows as 51.
  texts.fixMode = Printf("%d", sat.fixType);
  texts.status = FixStatusText(sat.fixType);
  texts.speed = FormatSpeed(sat.speedKmh);
  texts.lat = FormatLatitude(sat.latRaw);
  texts.lon = FormatLongitude(sat.lonRaw);
  return texts;
}

void Panel::Refresh(CSatellite& sat, bool localTime) {
  // Until all four sentence kinds have been seen, the labels keep their placeholders and the
  // record's local time is left alone.
  if (!nmea::AllSentencesSeen(sat)) return;
  Texts texts = Format(sat, localTime);
  date = std::move(texts.date);
  time = std::move(texts.time);
  // A fix type other than '1' to '3' gives no status text, so the label keeps its previous one.
  if (texts.status) status = texts.status;
  speed = std::move(texts.speed);
  lat = std::move(texts.lat);
  lon = std::move(texts.lon);
}

}  // namespace readouts
