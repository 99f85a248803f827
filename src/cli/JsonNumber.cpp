#include "cli/JsonNumber.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace cli {
namespace {

constexpr int kMaxDecimals = 6;
constexpr double kScale[kMaxDecimals + 1] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};

// value with at most six decimals, written into buf in fixed notation; 0
// when it has more or lies outside [0.001, 100000). Inside that range the
// fixed form is never longer than the scientific one, and the doubles lie
// so close together that one text of k decimals at most reads back as
// value: the first k for which n / 10^k is value gives to_chars' text.
std::size_t FixedDecimals(double value, char* buf) {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 0.001 && magnitude < 100000.0)) return 0;
  for (int k = 0; k <= kMaxDecimals; ++k) {
    const double scaled = std::nearbyint(magnitude * kScale[k]);
    if (scaled / kScale[k] != magnitude) continue;  // the division rounds as reading the text would
    auto n = static_cast<uint64_t>(scaled);
    char digits[24];
    int count = 0;
    for (; n > 0 || count <= k; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
    char* p = buf;
    if (value < 0) *p++ = '-';
    while (count > k) *p++ = digits[--count];
    if (k > 0) *p++ = '.';
    while (count > 0) *p++ = digits[--count];
    return static_cast<std::size_t>(p - buf);
  }
  return 0;
}

}  // namespace

void AppendJsonNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[32];
  std::size_t length = FixedDecimals(value, buf);
  if (length == 0) length = static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, value).ptr - buf);
  out.append(buf, length);
}

}  // namespace cli
