// The rules by which the decoders read numbers out of sentence fields. Each
// reads the text [begin, end) in place, never past end, without allocating,
// and the same whatever the locale. The common short fields of plain digits
// are read inline; anything else goes to the out-of-line paths.
#pragma once
#include <cstdint>

#include "nmea/Primitives.h"

namespace nmea {

namespace detail {
inline bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// The rules in full, for fields off the short paths.
long ReadAnyInteger(const char* p, const char* end);
double ReadAnyDecimal(const char* p, const char* end);
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
}  // namespace detail

// Integer fields (counts, PRN, elevation, azimuth, SNR, time, date): leading
// blanks, an optional sign, then digits up to the first other character.
// No digits read as 0; values beyond the range of long saturate.
inline long ReadInteger(const char* p, const char* end) {
  switch (end - p) {  // the most common fields, counts, angles and PRNs: one to three digits
    case 0:
      return 0;
    case 1:  // a blank, a sign or any other character alone has no digits
      return IsDigit(p[0]) ? p[0] - '0' : 0;
    case 2:
      if (IsDigit(p[0]) && IsDigit(p[1])) return (p[0] - '0') * 10 + (p[1] - '0');
      break;
    case 3:
      if (IsDigit(p[0]) && IsDigit(p[1]) && IsDigit(p[2]))
        return (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
      break;
    default:
      break;
  }
  if (end - p <= 18 && p < end && IsDigit(*p)) {  // the common field: plain digits
    long value = *p++ - '0';
    for (; p < end && IsDigit(*p); ++p) value = value * 10 + (*p - '0');
    return value;
  }
  return detail::ReadAnyInteger(p, end);
}

// Decimal fields (altitude, DOP, position, speed, course, variation): leading
// blanks, an optional sign, an integer part, then optionally a point and any
// number of decimals, read as the nearest double. No digits read as 0, and a
// zero is always +0.
inline double ReadDecimal(const char* p, const char* end) {
  if (end - p <= 15 && p < end && IsDigit(*p)) {  // the common field: unsigned, short
    uint64_t mantissa = 0;
    int decimals = 0;
    for (; p < end && IsDigit(*p); ++p) mantissa = mantissa * 10 + (*p - '0');
    if (p < end && *p == '.') {
      for (++p; p < end && IsDigit(*p); ++p, ++decimals) mantissa = mantissa * 10 + (*p - '0');
    }
    // At most 15 digits: both operands are exact (below 2^53 and 10^22), so
    // the one division rounds correctly.
    return mantissa == 0 ? 0.0 : static_cast<double>(mantissa) / detail::kExactPow10[decimals];
  }
  return detail::ReadAnyDecimal(p, end);
}

// A position as sent, ddmm.mmmm or dddmm.mmmm read as one number, in decimal
// degrees cut towards zero to six decimals. Computed in extended precision,
// so 2447.1234 gives 24.785389.
double DegreesFromRaw(double raw);

inline double KnotsToKmh(double knots) { return knots * 1.852; }

// Course minus variation, brought above 0 by adding 360 once.
inline double MagneticCourse(double course, double variation) {
  const double magnetic = course - variation;
  return magnetic < 0 ? magnetic + 360 : magnetic;
}

}  // namespace nmea
