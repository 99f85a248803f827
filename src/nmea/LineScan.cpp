#include "nmea/LineScan.h"

#include <algorithm>
#include <cstring>

#include "nmea/ByteScan.h"
#include "nmea/Primitives.h"

// SSE2 blocks of 16 bytes where the target has them; elsewhere, and where
// FIXORA_PORTABLE_SCAN asks for it (the tests run both), words of 8 bytes.
#if defined(__SSE2__) && !defined(FIXORA_PORTABLE_SCAN)
#define FIXORA_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace nmea {
namespace {

// A block of the line read at once, and the bytes in it equal to a value
// as a mask of one bit per byte (bit i: byte i of the block).
#if defined(FIXORA_SCAN_SSE2)
struct Block {
  static constexpr std::size_t kSize = 16;
  __m128i bytes;

  static Block Load(const char* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
  }
  uint32_t Equal(char c) const {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
  }
  // Lanes [from, to) kept, the others zero.
  Block Lanes(unsigned from, unsigned to) const {
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i below = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(from)), index);
    const __m128i upTo = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(to)), index);
    return {_mm_and_si128(bytes, _mm_andnot_si128(below, upTo))};
  }
  void XorInto(Block& sum) const { sum.bytes = _mm_xor_si128(sum.bytes, bytes); }
  static Block Zero() { return {_mm_setzero_si128()}; }
  uint64_t Fold() const {
    return static_cast<uint64_t>(_mm_cvtsi128_si64(bytes)) ^
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)));
  }
};
#else
struct Block {
  static constexpr std::size_t kSize = 8;
  uint64_t bytes;

  static Block Load(const char* p) { return {LoadWord(p)}; }
  uint32_t Equal(char c) const {
    // The high bits of the matching bytes gathered into the top byte.
    const uint64_t hits = BytesEqual(bytes, static_cast<uint8_t>(c));
    return static_cast<uint32_t>(((hits >> 7) * 0x0102040810204080ULL) >> 56);
  }
  Block Lanes(unsigned from, unsigned to) const {
    const auto first = [](unsigned count) { return count >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * count)) - 1; };
    return {bytes & first(to) & ~first(from)};
  }
  void XorInto(Block& sum) const { sum.bytes ^= bytes; }
  static Block Zero() { return {0}; }
  uint64_t Fold() const { return bytes; }
};
#endif

#if defined(FIXORA_SCAN_SSE2)
// For each 8-bit mask, the positions of its set bits in ascending order
// (then zeros), and how many there are.
struct BitPositions {
  uint8_t at[256][8];
  uint8_t count[256];
};
constexpr BitPositions kBitPositions = [] {
  BitPositions b{};
  for (unsigned m = 0; m < 256; ++m)
    for (unsigned bit = 0; bit < 8; ++bit)
      if (m >> bit & 1) b.at[m][b.count[m]++] = static_cast<uint8_t>(bit);
  return b;
}();

// The field starts of the commas marked in the 16 bits of found (bit i: the
// comma at next - 1 + i), written after start[commas], eight entries a time:
// the entries past the last comma written are scratch (they lie beyond the
// count, or are overwritten), so start needs room for commas + 16 entries.
// Returns the commas now in the table.
inline unsigned AddStarts(uint32_t found, uint16_t next, uint16_t* start, unsigned commas) {
  // Both halves, without a test for an empty one (it writes scratch only).
  const unsigned low = found & 0xFF, high = found >> 8 & 0xFF;
  const __m128i first = _mm_set1_epi16(static_cast<short>(next));
  const auto starts = [](unsigned m, __m128i base) {
    const __m128i at = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kBitPositions.at[m]));
    return _mm_add_epi16(_mm_unpacklo_epi8(at, _mm_setzero_si128()), base);
  };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(start + commas + 1), starts(low, first));
  commas += kBitPositions.count[low];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(start + commas + 1),
                   starts(high, _mm_add_epi16(first, _mm_set1_epi16(8))));
  return commas + kBitPositions.count[high];
}
#endif

uint8_t FoldXor(uint64_t x) {
  x ^= x >> 32;
  x ^= x >> 16;
  x ^= x >> 8;
  return static_cast<uint8_t>(x);
}

ChecksumState Checksum(const char* line, std::size_t n, const LineScan& s, uint8_t sum) {
  if (n == 0 || line[0] != '$' || s.star + 2u >= n) return ChecksumState::Absent;
  const int sent = HexPair(line + s.star + 1);
  if (sent < 0) return ChecksumState::Absent;
  if (s.firstNul < n) return ChecksumState::Wrong;  // a NUL would hide from the XOR
  return sent == sum ? ChecksumState::Valid : ChecksumState::Wrong;
}

}  // namespace

void ScanLine(const char* line, std::size_t length, LineScan& s, std::size_t readable) {
  const std::size_t n = std::min(length, kMaxScannedLength);
  FieldTable& t = s.fields;
  t.length = static_cast<uint16_t>(n);
  t.start[0] = 0;
  unsigned commas = 0;
  std::size_t star = n;
  std::size_t nul = n;
  Block sum = Block::Zero();  // XOR of the bytes before the star, lane by lane
  // The commas of a block at pos, as field starts. The table is full at
  // kMaxFields commas: only a block that could overflow it checks each one.
  const auto addCommas = [&](uint32_t found, std::size_t pos) {
    const uint16_t next = static_cast<uint16_t>(pos + 1);
    if (commas <= FieldTable::kMaxFields - Block::kSize) {
#if defined(FIXORA_SCAN_SSE2)
      commas = AddStarts(found, next, t.start, commas);
#else
      for (; found != 0; found &= found - 1)
        t.start[++commas] = static_cast<uint16_t>(next + static_cast<unsigned>(__builtin_ctz(found)));
#endif
    } else {
      for (; found != 0 && commas < FieldTable::kMaxFields; found &= found - 1)
        t.start[++commas] = static_cast<uint16_t>(next + static_cast<unsigned>(__builtin_ctz(found)));
    }
  };
  // Whole blocks of the line before its first '*' and NUL: only commas to
  // note. The first block with either, and what follows, takes the full way.
  std::size_t pos = 0;
  for (; pos + Block::kSize <= n; pos += Block::kSize) {
    const Block block = Block::Load(line + pos);
    if ((block.Equal('*') | block.Equal('\0')) != 0) break;
    block.XorInto(sum);
    addCommas(block.Equal(','), pos);
  }
  // The rest: blocks that hold a '*' or a NUL, and the last bytes. A last
  // block that would read past the readable bytes is read as the block that
  // ends with the line (its lanes before pos skipped), or, on a line
  // shorter than a block, copied.
  for (; pos < n; pos += Block::kSize) {
    Block block;
    unsigned skip = 0;  // lanes of the block before pos
    if (pos + Block::kSize <= readable) {
      block = Block::Load(line + pos);
    } else if (n >= Block::kSize) {
      skip = static_cast<unsigned>(pos + Block::kSize - n);
      block = Block::Load(line + n - Block::kSize);
    } else {
      char tail[Block::kSize] = {};
      std::memcpy(tail, line + pos, n - pos);
      block = Block::Load(tail);
    }
    // Bit i of a mask: byte pos + i, one of the line's.
    const uint32_t inLine = n - pos < Block::kSize ? (1u << (n - pos)) - 1 : ~0u;
    const auto equal = [&](char c) { return (block.Equal(c) >> skip) & inLine; };
    if (nul == n) {
      const uint32_t zeros = equal('\0');
      if (zeros != 0) nul = pos + static_cast<unsigned>(__builtin_ctz(zeros));
    }
    if (star != n) {
      if (nul != n) break;  // all found
      continue;
    }
    uint32_t found = equal(',');
    const uint32_t stars = equal('*');
    if (stars != 0) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(stars));
      star = pos + at;
      found &= (1u << at) - 1;  // the commas before it
      block = block.Lanes(skip, skip + at);
    }
    // Without a '*' no checksum is read, so the sum may take any lane.
    block.XorInto(sum);
    addCommas(found, pos);
  }
  s.commas = static_cast<uint8_t>(commas);
  s.star = static_cast<uint16_t>(star);
  s.firstNul = static_cast<uint16_t>(nul);
  if (commas == FieldTable::kMaxFields) {
    t.count = FieldTable::kMaxFields;  // the last comma recorded ends the last field
  } else {
    t.count = static_cast<uint8_t>(commas + 1);
    t.start[commas + 1] = static_cast<uint16_t>(star + 1);
  }
  const uint8_t dollar = n > 0 ? static_cast<uint8_t>(line[0]) : 0;
  s.checksum = Checksum(line, n, s, static_cast<uint8_t>(FoldXor(sum.Fold()) ^ dollar));
}

}  // namespace nmea
