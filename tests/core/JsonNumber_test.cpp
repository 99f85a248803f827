// Doubles written as JSON numbers: the same text as std::to_chars, checked
// on the edges of the fast path and on many values a receiver could send
// or a division could give.
#include "cli/JsonNumber.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string ToChars(double value) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

std::string Written(double value) {
  std::string out = "x";  // appended, not replaced
  cli::AppendJsonNumber(out, value);
  return out.substr(1);
}

TEST(JsonNumber, EdgesAsToCharsWritesThem) {
  const double values[] = {
      0.0, -0.0, 1.0, -1.0, 7.0, 59.9, -37.784788, 175.314896, 0.69, 181.39, 2.6666666666666665,
      0.1 + 0.2, 1.0 / 3.0, 0.001, 0.0011, 0.000999, 0.0001, -0.001, 0.009, 0.010, 0.05,
      99999.0, 99999.999999, 99999.9999995, 100000.0, 99999.5, 10000.0, 12345.678901, 1234.5678905,
      0.1234565, 0.123456, 1e-7, 5e-324, 2.2250738585072014e-308, 1e15, 1e16, 1e21,
      1.7976931348623157e308, 9007199254740993.0, 4503599627370495.5, 1e5 - 1e-6,
      std::nextafter(100000.0, 0.0), std::nextafter(0.001, 0.0), std::nextafter(0.001, 1.0),
      std::nextafter(59.9, 60.0), std::nextafter(59.9, 59.0)};
  for (const double v : values) EXPECT_EQ(Written(v), ToChars(v)) << std::hexfloat << v;
}

TEST(JsonNumber, NotFiniteIsNull) {
  for (const double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()})
    EXPECT_EQ(Written(v), "null");
}

TEST(JsonNumber, ManyValuesAsToCharsWritesThem) {
  std::mt19937_64 rng(20261215);
  std::uniform_int_distribution<int64_t> mantissa(-99'999'999'999, 99'999'999'999);
  std::uniform_int_distribution<int> decimals(0, 9);
  std::uniform_int_distribution<uint64_t> bits;
  int mismatches = 0;
  for (int i = 0; i < 300'000 && mismatches < 10; ++i) {
    // Decimal texts of up to nine decimals as receivers write them, their
    // neighbours, quotients as rates and means give, and any bit pattern.
    const double decimal = static_cast<double>(mantissa(rng)) / std::pow(10.0, decimals(rng) + 2);
    const double quotient = static_cast<double>(mantissa(rng) % 100000) / static_cast<double>(1 + i % 977);
    const uint64_t pattern = bits(rng);
    double any;
    std::memcpy(&any, &pattern, sizeof any);
    for (const double v : {decimal, std::nextafter(decimal, 1e300), quotient, any}) {
      if (!std::isfinite(v)) continue;
      const std::string written = Written(v), expected = ToChars(v);
      if (written != expected) {
        ++mismatches;
        ADD_FAILURE() << std::hexfloat << v << ": " << written << " instead of " << expected;
      }
    }
  }
}

}  // namespace
