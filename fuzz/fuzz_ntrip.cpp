// Fuzz target: what an NTRIP caster sends, read by the client's pure parts.
// The first byte picks the reader and a split point; the answer must not
// depend on how the bytes were split.
//   0: the response head (at the end of the input or not)
//   1: the source table
//   2: the chunked coding, whole and in two pieces
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ntrip/Ntrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0] % 3;
  const std::size_t split = data[1];
  data += 2;
  size -= 2;
  if (mode == 0) {
    ntrip::ResponseHead head;
    std::size_t consumed = 0;
    const bool atEnd = split & 1;
    const auto r = ntrip::ParseHead(data, size, atEnd, head, consumed);
    if (r == ntrip::HeadResult::Done) {
      if (consumed > size || head.statusLine.size() > 4 * 120) __builtin_trap();
      // The same head from a longer read that holds it.
      ntrip::ResponseHead again;
      std::size_t used = 0;
      if (!atEnd && ntrip::ParseHead(data, size, true, again, used) != r) __builtin_trap();
      ntrip::Describe(head);
    }
  } else if (mode == 1) {
    const ntrip::SourceTable t =
        ntrip::ParseSourceTable(std::string_view(reinterpret_cast<const char*>(data), size));
    if (t.streams.size() + t.casters.size() + t.networks.size() > ntrip::kMaxRecords) __builtin_trap();
  } else {
    const std::size_t k = split < size ? split : size;
    ntrip::ChunkDecoder whole, parts;
    std::string a, b;
    const bool okWhole = whole.Feed(data, size, a);
    bool okParts = parts.Feed(data, k, b);
    if (okParts) okParts = parts.Feed(data + k, size - k, b);
    if (okWhole != okParts || a != b || whole.Ended() != parts.Ended() || a.size() > size) __builtin_trap();
  }
  return 0;
}
