// The small readers every parser of received text shares: digits, hex
// digits, two-digit numbers, the UTC time of day, calendar dates and the
// fields of a sentence. Pure functions over bytes, inline because the
// receive path calls them for every line. Time and field forms follow
// NMEA 0183 (time "hhmmss" with optional decimals, fields separated by ','
// and closed by '*').
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nmea {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A character of a sentence's address as receivers write it: an upper-case
// letter or a digit.
constexpr bool IsAddressChar(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); }

// 0-15 for a hex digit of either case, -1 for anything else.
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte written as two hex digits at p[0], p[1] (a checksum), -1 when
// either is not a hex digit.
constexpr int HexPair(const char* p) {
  const int hi = HexValue(p[0]);
  const int lo = HexValue(p[1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// 0-99 for two decimal digits at p[0], p[1], -1 otherwise.
constexpr int TwoDigits(const char* p) {
  return IsDigit(p[0]) && IsDigit(p[1]) ? (p[0] - '0') * 10 + (p[1] - '0') : -1;
}

constexpr int32_t kMsPerDay = 86'400'000;

// The time of day of an "hhmmss" field with any number of decimals after a
// point, in milliseconds (decimals past the third add nothing); -1 when the
// field is anything else or out of range (hour 0-23, minute 0-59, second
// 0-60: a leap second counts past the day's last millisecond).
constexpr int32_t TimeOfDayMs(const char* field, std::size_t length) {
  if (length < 6) return -1;
  const int h = TwoDigits(field), m = TwoDigits(field + 2), s = TwoDigits(field + 4);
  if (h < 0 || m < 0 || s < 0 || h > 23 || m > 59 || s > 60) return -1;
  int32_t ms = ((h * 60 + m) * 60 + s) * 1000;
  if (length == 6) return ms;
  if (field[6] != '.') return -1;
  int32_t scale = 100;
  for (std::size_t i = 7; i < length; ++i, scale /= 10) {
    if (!IsDigit(field[i])) return -1;
    ms += (field[i] - '0') * scale;  // scale 0 past the third decimal
  }
  return ms;
}

constexpr int32_t TimeOfDayMs(std::string_view field) { return TimeOfDayMs(field.data(), field.size()); }

constexpr bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days of month 1-12 of the (Gregorian) year.
constexpr int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Whether year/month/day names a day of the calendar (any year).
constexpr bool IsCalendarDate(int year, int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// Field k of a sentence not scanned into a field table: field 0 is the
// address with its '$', field k the text after the k-th comma, each up to
// the next ',' or '*' or the end. Empty when the line has fewer fields; no
// field lies past the first '*'.
constexpr std::string_view Field(std::string_view line, int k) {
  std::size_t start = 0;
  for (; k > 0; --k) {
    const std::size_t comma = line.find_first_of(",*", start);
    if (comma == std::string_view::npos || line[comma] == '*') return {};
    start = comma + 1;
  }
  const std::size_t end = line.find_first_of(",*", start);
  return line.substr(start, (end == std::string_view::npos ? line.size() : end) - start);
}

}  // namespace nmea
