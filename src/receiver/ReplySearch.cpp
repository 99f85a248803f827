#include "receiver/ReplySearch.h"

#include <cstring>
#include <span>

namespace reply {
namespace {

struct ByteCheck {
  uint8_t offset;
  uint8_t value;
};

// A reply as the searches see it: the bytes compared, in order, and how
// many bytes from the start it needs within the read.
struct ReplyShape {
  std::span<const ByteCheck> checks;
  std::size_t span;
};

constexpr ByteCheck kAckChecks[] = {{0, 0x10}, {1, 0x02}, {2, 0x04}, {3, 0x38},
                                    {4, 0xB3}, {5, 0xEB}, {6, 0x10}, {7, 0x03}};
constexpr ReplyShape kAcknowledgement{kAckChecks, 8};

// Bytes 4 to 6 are not compared; the text is bytes 8 to 20.
constexpr ByteCheck kVersionChecks[] = {{0, 0x10}, {1, 0x02}, {2, 0x15}, {3, 0x40}, {7, 0x00}};
constexpr ReplyShape kVersionReply{kVersionChecks, 21};
constexpr std::size_t kVersionTextOffset = 8;
constexpr std::size_t kVersionStride = 22;

struct Probe {
  bool found;
  std::size_t next;  // where the walk goes on when not found
};

// Compares the shape at start s. A first byte that differs moves on by one;
// a later one moves on past itself. Running off the read ends the walk: no
// later start can fit the reply either.
Probe ProbeAt(const uint8_t* bytes, std::size_t count, std::size_t s, const ReplyShape& shape) {
  for (std::size_t i = 0; i < shape.checks.size(); ++i) {
    const std::size_t at = s + shape.checks[i].offset;
    if (at >= count) return {false, count};
    if (bytes[at] != shape.checks[i].value) return {false, i == 0 ? s + 1 : at + 1};
  }
  if (shape.span > count - s) return {false, count};
  return {true, s};
}

}  // namespace

bool FindAcknowledgement(const uint8_t* bytes, std::size_t count) {
  for (std::size_t s = 0; s < count;) {
    const Probe p = ProbeAt(bytes, count, s, kAcknowledgement);
    if (p.found) return true;
    s = p.next;
  }
  return false;
}

AttemptOutcome ClassifyAttempt(const uint8_t* bytes, std::size_t count) {
  if (count == 0) return AttemptOutcome::Silent;
  return FindAcknowledgement(bytes, count) ? AttemptOutcome::Acknowledged
                                           : AttemptOutcome::Unanswered;
}

std::size_t VersionText::ShownLength() const {
  const void* zero = std::memchr(bytes, 0, length);
  return zero ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - bytes) : length;
}

void FindVersionReplies(const uint8_t* bytes, std::size_t count, VersionText& text) {
  text.length = 0;
  text.replies = 0;
  for (std::size_t s = 0; s < count;) {
    const Probe p = ProbeAt(bytes, count, s, kVersionReply);
    if (!p.found) {
      s = p.next;
      continue;
    }
    if (text.length + VersionText::BytesPerReply > VersionText::Capacity) return;
    std::memcpy(text.bytes + text.length, bytes + s + kVersionTextOffset,
                VersionText::BytesPerReply);
    text.length += VersionText::BytesPerReply;
    ++text.replies;
    s += kVersionStride;
  }
}

bool ContainsSentence(const uint8_t* bytes, std::size_t count) {
  bool dollarSeen = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] == '$') dollarSeen = true;
    else if (bytes[i] == '\n' && dollarSeen) return true;
  }
  return false;
}

}  // namespace reply
