// Eight bytes at a time: finds given byte values in a 64-bit word read from
// a buffer, as the framer and the comma scan do.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

namespace frame {

static_assert(std::endian::native == std::endian::little, "byte k of a word is its k-th octet");

inline uint64_t LoadWord(const void* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// High bit set in each zero byte of x (exact per byte: no carry crosses
// from one byte to the next).
inline uint64_t ZeroBytes(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// High bit set in each byte of w equal to c.
inline uint64_t BytesEqual(uint64_t w, uint8_t c) {
  return ZeroBytes(w ^ (0x0101010101010101ULL * c));
}

// Index of the byte whose high bit is the lowest set bit of hits.
inline unsigned FirstByte(uint64_t hits) { return static_cast<unsigned>(std::countr_zero(hits)) / 8; }

}  // namespace frame
