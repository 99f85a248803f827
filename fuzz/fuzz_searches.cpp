// Fuzz target: the reply searches over one read and the firmware text
// detection over one listed line, in every edition.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "receiver/FirmwareText.h"
#include "receiver/ReplySearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte is not searched: bits 0-2 become the edition flags and the bits above, modulo
  // 24, the caption length passed to Detect.
  const uint8_t mode = data[0];
  ++data;
  --size;
  reply::FindAcknowledgement(data, size);
  reply::ClassifyAttempt(data, size);
  reply::ContainsSentence(data, size);
  static reply::VersionText replies;
  // Static, so it is emptied for each input; the check below then sees only this read's replies.
  replies = {};
  reply::FindVersionReplies(data, size, replies);
  if (replies.ShownLength() > replies.length || replies.length > reply::VersionText::Capacity)
    __builtin_trap();

  // Static and not cleared here, so detection may see text that an earlier input left in it.
  static firmware::VersionText version;
  const EditionFlags edition{static_cast<uint8_t>(mode & 1), static_cast<uint8_t>((mode >> 1) & 1),
                             static_cast<uint8_t>((mode >> 2) & 1)};
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  firmware::Detect(line, edition, (mode >> 3) % 24, version);
  if (version.length > firmware::VersionText::Capacity) __builtin_trap();
  return 0;
}
