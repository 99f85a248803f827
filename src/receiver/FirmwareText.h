// Firmware version out of the receiver's own text sentences (NemeriX and
// SiRF): which lines carry one, and the version text cut out of them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "receiver/Edition.h"

namespace firmware {

// The version text of the current tick. A NemeriX line without its end
// marks leaves the text of an earlier line of the same tick in place.
struct VersionText {
  static constexpr std::size_t Capacity = 1024;
  char text[Capacity];
  std::size_t length = 0;
  std::string_view View() const { return {text, length}; }
  void Clear() { length = 0; }
};

// What the window does with one listed line.
struct Detection {
  bool matched = false;          // the line is a version text: Edit1 receives it
  bool setCaption = false;       // the caption becomes prefix + version text
  const char* prefix = nullptr;  // "Firewarm Version: " or "Firmware Version: "
};

// The caption is only rewritten while it is shorter than this.
inline constexpr int CaptionArmedBelow = 20;

// Runs the detection of the edition's text sets on one listed line;
// captionLength is the caption's current length in characters.
Detection Detect(std::string_view line, const EditionFlags& edition, int captionLength,
                 VersionText& version);

// Text helpers with 1-based positions; exposed for their tests.
// Position of what in text, 0 when absent.
long Pos(std::string_view text, std::string_view what);
// At most count characters from position from (below 1 counts as 1).
std::string_view Substring(std::string_view text, long from, long count);
// Drops every character with a code below 33 from both ends.
std::string_view Trim(std::string_view text);

}  // namespace firmware
