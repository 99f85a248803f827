#include "nmea/FieldRules.h"

#include <charconv>
#include <climits>

namespace nmea {
namespace detail {

namespace {

// Integers of more than 18 digits, saturating at the range of long.
long ReadLongInteger(const char* p, const char* end, bool negative) {
  const unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
  unsigned long value = 0;
  for (; p < end && IsDigit(*p); ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
  }
  if (!negative) return static_cast<long>(value);
  return value == limit ? LONG_MIN : -static_cast<long>(value);
}

// Decimals with more significant digits than a double carries exactly.
double ReadLongDecimal(const char* number, const char* end) {
  // The library's correctly rounded conversion; a field of at most 255
  // characters cannot leave the range of a double.
  double value = 0.0;
  std::from_chars(number, end, value, std::chars_format::fixed);
  return value;
}

}  // namespace

long ReadAnyInteger(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* const digits = p;
  long value = 0;
  for (; p < end && IsDigit(*p); ++p) {
    if (p - digits == 18) return ReadLongInteger(digits, end, negative);
    value = value * 10 + (*p - '0');
  }
  return negative ? -value : value;
}

double ReadAnyDecimal(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char* const number = p;
  uint64_t mantissa = 0;  // exact while it has at most 15 digits
  int digits = 0;
  int decimals = 0;
  for (; p < end && IsDigit(*p); ++p, ++digits) mantissa = mantissa * 10 + (*p - '0');
  if (p < end && *p == '.') {
    for (++p; p < end && IsDigit(*p); ++p, ++digits, ++decimals)
      mantissa = mantissa * 10 + (*p - '0');
  }
  // Up to 15 digits both operands are exact (below 2^53 and 10^22), so the
  // one division rounds correctly.
  const double value = digits > 15 ? ReadLongDecimal(number, p)
                                   : static_cast<double>(mantissa) / kExactPow10[decimals];
  if (value == 0.0) return 0.0;
  return negative ? -value : value;
}

}  // namespace detail

namespace {

// Truncation towards zero by rounding, without switching the FPU's rounding
// mode as the conversion to an integer does. Below 2^63 in magnitude, adding
// and taking away 2^63 rounds to a whole number (the sum's last place is 1);
// a result beyond x moves back by one. Anything larger is a whole number
// already.
long double Trunc(long double x) {
  constexpr long double kWholeFrom = 9223372036854775808.0L;  // 2^63
  if (!(x > -kWholeFrom && x < kWholeFrom)) return x;
  if (x >= 0) {
    const long double r = (x + kWholeFrom) - kWholeFrom;
    return r > x ? r - 1 : r;
  }
  const long double r = (x - kWholeFrom) + kWholeFrom;
  return r < x ? r + 1 : r;
}

}  // namespace

double DegreesFromRaw(double raw) {
  const long double x = raw * 0.01L;
  const long double whole = Trunc(x);
  const long double degrees = whole + (x - whole) * 5 * (1.0L / 3);
  return static_cast<double>(Trunc(degrees * 1000000) * 0.000001L);
}

}  // namespace nmea
