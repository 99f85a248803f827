// Doubles as JSON numbers, written straight into a string: the text that
// std::to_chars gives (the shortest that reads back as the same double),
// with a fast path for the figures receivers send (up to six decimals).
#pragma once
#include <string>

namespace cli {

// Appends value as std::to_chars(first, last, value) writes it; "null"
// when it is not finite.
void AppendJsonNumber(std::string& out, double value);

}  // namespace cli
