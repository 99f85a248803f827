#include "frame/Framer.h"

#include <algorithm>
#include <cstring>

#include "frame/ByteScan.h"

#if defined(__SSE2__) && !defined(FIXORA_PORTABLE_SCAN)
#include <emmintrin.h>
#endif

// The per-line steps, inlined into Feed and Drain: a chunk of one line
// (a serial read) then makes one call.
#define FRAMER_INLINE inline __attribute__((always_inline))

namespace frame {
namespace {

bool MayStartFrame(uint8_t b) { return b == 0xB5 || b == 0xD3 || b == 0xA0; }

// The searches below look at 16 bytes at once with SSE2 where the target
// has it and the bytes are at least 16 (unless FIXORA_PORTABLE_SCAN asks for
// the portable way, which the tests run too), else 8 at once, then one by
// one: each finds the first byte of the set, so all give the same answer.
#if defined(__SSE2__) && !defined(FIXORA_PORTABLE_SCAN)
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Equal16(__m128i b, uint8_t c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(c))); }
inline unsigned Mask16(__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }

// Bit k: byte k of the block is a '$' or a line feed.
inline unsigned BreakMask(__m128i b) { return Mask16(_mm_or_si128(Equal16(b, '\n'), Equal16(b, '$'))); }
// ... or the first byte of a frame.
inline unsigned OutsideMask(__m128i b) {
  const __m128i sync = _mm_or_si128(_mm_or_si128(Equal16(b, 0xB5), Equal16(b, 0xD3)), Equal16(b, 0xA0));
  return BreakMask(b) | Mask16(sync);
}

// The first byte at or after i that mask marks, or n; bytes[0, n) with n at
// least 16. The last bytes are read as the block that ends at n, its bytes
// before i left out.
template <unsigned (*mask)(__m128i)>
std::size_t Search16(const uint8_t* bytes, std::size_t i, std::size_t n) {
  for (; i + 16 <= n; i += 16) {
    const unsigned hits = mask(Load16(bytes + i));
    if (hits != 0) return i + static_cast<unsigned>(__builtin_ctz(hits));
  }
  if (i == n) return n;
  const std::size_t last = n - 16;
  const unsigned hits = mask(Load16(bytes + last)) >> (i - last);
  return hits != 0 ? i + static_cast<unsigned>(__builtin_ctz(hits)) : n;
}
#endif

// The next '$' or line feed at or after i, or n.
std::size_t NextBreak(const uint8_t* bytes, std::size_t i, std::size_t n) {
#if defined(__SSE2__) && !defined(FIXORA_PORTABLE_SCAN)
  if (n >= 16) return Search16<BreakMask>(bytes, i, n);
#endif
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = LoadWord(bytes + i);
    const uint64_t hits = BytesEqual(w, '\n') | BytesEqual(w, '$');
    if (hits != 0) return i + FirstByte(hits);
  }
  while (i < n && bytes[i] != '\n' && bytes[i] != '$') ++i;
  return i;
}

// Outside a line: the next '$', line feed or first byte of a frame.
std::size_t NextOutside(const uint8_t* bytes, std::size_t i, std::size_t n) {
#if defined(__SSE2__) && !defined(FIXORA_PORTABLE_SCAN)
  if (n >= 16) return Search16<OutsideMask>(bytes, i, n);
#endif
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = LoadWord(bytes + i);
    const uint64_t hits = BytesEqual(w, '\n') | BytesEqual(w, '$') | BytesEqual(w, 0xB5) |
                          BytesEqual(w, 0xD3) | BytesEqual(w, 0xA0);
    if (hits != 0) return i + FirstByte(hits);
  }
  while (i < n && bytes[i] != '\n' && bytes[i] != '$' && !MayStartFrame(bytes[i])) ++i;
  return i;
}

}  // namespace

void Framer::ClearLine(std::size_t used) {
  line_.active = 0;
  line_.length = 0;
  std::memset(line_.buffer, 0, used);
}

void Framer::StartLine() {
  line_.active = 1;
  line_.buffer[line_.length++] = '$';
}

// As storing its bytes one by one and completing it would do, but the
// buffer is not touched (it stays zero, as completing leaves it).
FRAMER_INLINE std::size_t Framer::LineInPlace(const uint8_t* bytes, std::size_t at, std::size_t n, FrameSink& sink) {
  const std::size_t end = NextBreak(bytes, at + 1, n);
  if (end == n || bytes[end] != '\n' || end - at > line_.capacity) return 0;
  const std::size_t length = end - at - 1;
  line_.active = 1;
  line_.length = static_cast<uint16_t>(length);
  sink.Line(reinterpret_cast<const char*>(bytes + at), length);
  line_.active = 0;
  line_.length = 0;
  sink.LineDone();
  return end + 1;
}

// Bytes of a line in progress; one byte beyond the buffer drops the whole
// line, and the bytes after that one are outside any line.
std::size_t Framer::StoreRun(const uint8_t* run, std::size_t count, FrameSink& sink) {
  const std::size_t room = line_.capacity - line_.length;
  if (count > room) {
    sink.Noise(line_.length + room + 1);
    ClearLine(line_.capacity);
    sink.LineTooLong();
    return room + 1;
  }
  std::memcpy(line_.buffer + line_.length, run, count);
  line_.length = static_cast<uint16_t>(line_.length + count);
  return count;
}

void Framer::CompleteLine(FrameSink& sink) {
  const std::size_t used = line_.length;
  line_.length = static_cast<uint16_t>(used - 1);
  line_.buffer[line_.length] = 0;
  sink.Line(line_.buffer, line_.length);
  ClearLine(used);
  sink.LineDone();
}

FRAMER_INLINE std::size_t Framer::Scan(const uint8_t* bytes, std::size_t n, FrameSink& sink) {
  std::size_t i = 0;
  while (i < n) {
    std::size_t j;
    if (line_.active == 1) {
      // Runs of plain bytes between one '$' or line feed and the next are
      // stored in one copy: the same as storing them one at a time.
      j = NextBreak(bytes, i, n);
      i += StoreRun(bytes + i, j - i, sink);
      if (i < j) continue;
    } else if (bytes[i] == '$') {
      j = i;  // the usual case: a line follows the last one at once
    } else {
      j = NextOutside(bytes, i, n);
      if (j > i) sink.Noise(j - i);
      if (j < n && MayStartFrame(bytes[j])) return j;
    }
    if (j == n) break;
    if (bytes[j] == '$') {
      if (line_.active == 1) sink.LineCut(line_.length);
      if (line_.length > 0) ClearLine(line_.length);  // an unfinished line is dropped
      if (const std::size_t end = LineInPlace(bytes, j, n, sink)) {
        i = end;
        continue;
      }
      StartLine();
    } else if (line_.active == 1) {
      CompleteLine(sink);
    } else {
      sink.Noise(1);  // a line feed outside any line
    }
    i = j + 1;
  }
  return n;
}

std::size_t Framer::Needed() const {
  return length_ < candidate_->header ? candidate_->header - length_ : total_ - length_;
}

void Framer::Decide(FrameSink& sink) {
  const uint8_t* f = hold_ + start_;
  if (length_ < candidate_->header) return;
  if (total_ == 0) total_ = candidate_->total(f);
  if (total_ != 0 && length_ < total_) return;
  if (total_ != 0 && candidate_->intact(f, total_)) {
    sink.Binary({candidate_->protocol, f, total_});
    read_ = start_ + length_;
  } else {
    sink.Noise(1);
    read_ = start_ + 1;  // what followed the sync byte is read again
  }
  candidate_ = nullptr;
}

// A frame whose header (and whole frame, if its header holds) lies in the
// chunk is decided there, without being held: returns the bytes consumed,
// or 0 when the frame must be held.
std::size_t Framer::DecideInPlace(const FrameRules& rules, const uint8_t* f, std::size_t n,
                                  FrameSink& sink) {
  if (n < rules.header) return 0;
  const std::size_t total = rules.total(f);
  if (total != 0 && total > n) return 0;
  if (total != 0 && rules.intact(f, total)) {
    sink.Binary({rules.protocol, f, total});
    return total;
  }
  sink.Noise(1);
  return 1;  // what followed the sync byte is read next
}

void Framer::Drain(FrameSink& sink) {
  while (read_ < end_) {
    if (candidate_ != nullptr) {  // the frame grows in place
      const std::size_t take = std::min(Needed(), end_ - read_);
      length_ += take;
      read_ += take;
      Decide(sink);
      continue;
    }
    read_ += Scan(hold_ + read_, end_ - read_, sink);
    if (read_ < end_) {
      candidate_ = RulesFor(hold_[read_]);
      start_ = read_++;
      length_ = 1;
      total_ = 0;
    }
  }
  if (candidate_ == nullptr) read_ = end_ = 0;
}

void Framer::Feed(const uint8_t* bytes, std::size_t n, FrameSink& sink) {
  std::size_t i = 0;
  while (i < n) {
    if (candidate_ == nullptr) {
      i += Scan(bytes + i, n - i, sink);
      if (i == n) break;
      const FrameRules* rules = RulesFor(bytes[i]);
      if (const std::size_t decided = DecideInPlace(*rules, bytes + i, n - i, sink)) {
        i += decided;
        continue;
      }
      candidate_ = rules;
      hold_[0] = bytes[i++];
      start_ = 0;
      length_ = read_ = end_ = 1;
      total_ = 0;
      continue;
    }
    // Nothing is left to read again: the frame moves to the front and
    // takes what it needs from the chunk.
    if (start_ > 0) std::memmove(hold_, hold_ + start_, length_);
    start_ = 0;
    const std::size_t take = std::min(Needed(), n - i);
    std::memcpy(hold_ + length_, bytes + i, take);
    length_ += take;
    i += take;
    read_ = end_ = length_;
    Decide(sink);
    Drain(sink);
  }
}

void Framer::Finish(FrameSink& sink) {
  while (candidate_ != nullptr) {
    sink.Noise(1);
    read_ = start_ + 1;
    candidate_ = nullptr;
    Drain(sink);
  }
}

}  // namespace frame
