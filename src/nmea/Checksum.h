// NMEA 0183 checksum: XOR of the characters between '$' and '*'.
#pragma once
#include <cstddef>
#include <cstdint>

namespace nmea {

uint8_t XorOf(const char* begin, const char* end);

enum class ChecksumState { Absent, Valid, Wrong };

// Looks at the first '*' of a line that starts with '$': a '*' followed by
// two hex digits is a checksum, anything else counts as no checksum.
// A NUL adds nothing to the XOR, so a line holding one can hide changed
// bytes from its checksum: with a checksum, such a line is Wrong.
ChecksumState CheckLine(const char* line, std::size_t length);

// Two upper-case hex digits of value into out[0], out[1].
void HexByte(uint8_t value, char out[2]);

}  // namespace nmea
