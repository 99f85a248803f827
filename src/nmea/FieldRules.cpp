#include "nmea/FieldRules.h"

#include <charconv>
#include <climits>

namespace nmea {
namespace detail {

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

double ReadLongDecimal(const char* number, const char* end) {
  // The library's correctly rounded conversion; a field of at most 255
  // characters cannot leave the range of a double.
  double value = 0.0;
  std::from_chars(number, end, value, std::chars_format::fixed);
  return value;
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
