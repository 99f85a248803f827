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

// Millionths of a degree, whole, of a raw ddmm.mmmm value: the reference
// computation in extended precision.
long double MillionthsFromRaw(double raw) {
  const long double x = raw * 0.01L;
  const long double whole = Trunc(x);
  const long double degrees = whole + (x - whole) * 5 * (1.0L / 3);
  return Trunc(degrees * 1000000);
}

// The whole millionths of a degree of a raw value from 0 to 10^6, the same
// as MillionthsFromRaw gives, or -1 when the answer is too close to call in
// double precision. The raw value is whole degrees and minutes (ddmm.mmmm);
// with the degrees right, the minutes come out exactly. Minutes times
// 10^6 / 60 are then within 4e-10 of the exact value, and the extended
// computation within about 1e-8: a fraction at least 1e-7 away from a whole
// number truncates alike. Whole degrees or millionths that are exact (or
// nearly) are left to the extended computation, whose rounding decides them.
int64_t MillionthsNear(double raw) {
  auto whole = static_cast<int64_t>(raw * 0.01);  // may be one off
  double minutes = raw - 100.0 * static_cast<double>(whole);
  if (minutes < 0) minutes = raw - 100.0 * static_cast<double>(--whole);
  else if (minutes >= 100) minutes = raw - 100.0 * static_cast<double>(++whole);
  constexpr double kMargin = 1e-7;
  if (!(minutes >= kMargin && minutes <= 100 - kMargin)) return -1;
  const double millionths = minutes * (1e6 / 60);
  const double cut = static_cast<double>(static_cast<int64_t>(millionths));
  if (millionths - cut < kMargin || millionths - cut > 1 - kMargin) return -1;
  return whole * 1'000'000 + static_cast<int64_t>(cut);
}

}  // namespace

double DegreesFromRaw(double raw) {
  if (raw > 0 && raw < 1e6) {
    if (const int64_t millionths = MillionthsNear(raw); millionths >= 0)
      return static_cast<double>(static_cast<long double>(millionths) * 0.000001L);
  }
  return static_cast<double>(MillionthsFromRaw(raw) * 0.000001L);
}

}  // namespace nmea
