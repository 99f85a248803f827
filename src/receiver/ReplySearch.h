// Searches over the raw bytes of one read: the binary query acknowledgement,
// the binary version replies, and the "$ then LF" test of the port scan.
// Every search stays within the count bytes it is given.
#pragma once
#include <cstddef>
#include <cstdint>

namespace reply {

// Query acknowledgement 10 02 04 38 B3 EB 10 03, all eight bytes within the
// read. After a partial match the search goes on after the differing byte.
bool FindAcknowledgement(const uint8_t* bytes, std::size_t count);

// Outcome of one read of the baud-rate check.
enum class AttemptOutcome : uint8_t { Silent, Acknowledged, Unanswered };
AttemptOutcome ClassifyAttempt(const uint8_t* bytes, std::size_t count);

// Text of the version replies of one read (10 02 15 40 x x x 00, then 13
// text bytes): each reply's 13 bytes appended in the order found.
struct VersionText {
  static constexpr std::size_t BytesPerReply = 13;
  // Enough for a full 4096-byte read of back-to-back replies.
  static constexpr std::size_t Capacity = BytesPerReply * 187;
  uint8_t bytes[Capacity];
  std::size_t length = 0;
  std::size_t replies = 0;
  // What a caption shows: the text up to its first zero byte.
  std::size_t ShownLength() const;
};
void FindVersionReplies(const uint8_t* bytes, std::size_t count, VersionText& text);

// A '$' followed later by an LF: at least one sentence arrived whole.
bool ContainsSentence(const uint8_t* bytes, std::size_t count);

}  // namespace reply
