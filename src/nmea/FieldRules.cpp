#include "nmea/FieldRules.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>

namespace nmea {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  return p;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactDecimals = 22;
constexpr uint64_t kMaxExactMantissa = uint64_t{1} << 53;

}  // namespace

long ReadInteger(const char* p, const char* end) {
  p = SkipBlanks(p, end);
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
  unsigned long value = 0;
  for (; p < end && IsDigit(*p); ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
  }
  if (!negative) return static_cast<long>(value);
  return value == limit ? LONG_MIN : -static_cast<long>(value);
}

double ReadDecimal(const char* p, const char* end) {
  p = SkipBlanks(p, end);
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* const number = p;
  uint64_t mantissa = 0;
  int digits = 0;
  int decimals = 0;
  bool exact = true;
  auto take = [&](char c) {
    if (mantissa > (kMaxExactMantissa - 9) / 10) exact = false;
    else mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
    ++digits;
  };
  for (; p < end && IsDigit(*p); ++p) take(*p);
  if (p < end && *p == '.') {
    for (++p; p < end && IsDigit(*p); ++p) {
      take(*p);
      ++decimals;
    }
  }
  if (digits == 0) return 0.0;
  double value = 0.0;
  if (exact && decimals <= kMaxExactDecimals) {
    // Both operands exact, so the one division rounds correctly.
    value = static_cast<double>(mantissa) / kExactPow10[decimals];
  } else {
    // More significant digits than a double carries: the library's correctly
    // rounded conversion (a field of at most 255 characters cannot overflow).
    std::from_chars(number, p, value, std::chars_format::fixed);
  }
  if (value == 0.0) return 0.0;
  return negative ? -value : value;
}

double DegreesFromRaw(double raw) {
  const long double x = raw * 0.01L;
  const long double whole = std::trunc(x);
  const long double degrees = whole + (x - whole) * 5 * (1.0L / 3);
  return static_cast<double>(std::trunc(degrees * 1000000) * 0.000001L);
}

double KnotsToKmh(double knots) { return knots * 1.852; }

double MagneticCourse(double course, double variation) {
  const double magnetic = course - variation;
  return magnetic < 0 ? magnetic + 360 : magnetic;
}

}  // namespace nmea
