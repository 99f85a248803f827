// Whether bytes read from a receiver show a sentence arriving: a "$" and,
// somewhere after it, a line feed. Used after a baud-rate change.
#pragma once
#include <cstdint>

// A line feed before the first "$" does not count; the "$" and the line
// feed need not belong to the same sentence.
bool SentenceArrived(const uint8_t* bytes, uint32_t count);
