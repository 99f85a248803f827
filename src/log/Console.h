// The console: the last Capacity lines and binary frames a receiver sent,
// each with its source (talker "GN", "P" for a proprietary sentence, or the
// frame's protocol "UBX", "RTCM3", "SiRF") and its type ("GSV", "NAV-PVT",
// "1077"), shown through a filter, paused and resumed, cleared; and the hex
// view of a frame. Pausing freezes what is shown while everything received
// goes on being kept and counted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "frame/Frames.h"

namespace console {

struct Entry {
  uint64_t number = 0;  // 1 for the first thing received since the console began
  bool frame = false;   // a binary frame (its bytes kept) rather than a line
  std::string text;     // the line as received, or the frame's list line
  std::string source;
  std::string type;
  std::vector<uint8_t> bytes;  // a frame's, sync to checksum
};

// An empty member lets everything through. source and type match whole and
// without regard to case ("$GN" is the talker GN); search is a part of the
// text, without regard to case.
struct Filter {
  std::string source;
  std::string type;
  std::string search;
  bool Matches(const Entry& entry) const;
  bool Empty() const { return source.empty() && type.empty() && search.empty(); }
};

// The source and type of a line: "$GNGSV,..." gives GN and GSV; "$PUBX,..."
// gives P and UBX; a line not starting with '$' gives none.
void Classify(const char* line, std::size_t length, std::string& source, std::string& type);

class Console {
 public:
  static constexpr std::size_t Capacity = 2000;

  void AddLine(const char* line, std::size_t length);
  void AddFrame(const frame::BinaryFrame& frame);

  void Pause();
  void Resume();
  // Forgets what was kept (and what a pause froze); the counts go on.
  void Clear();
  bool Paused() const { return paused_; }

  uint64_t Received() const { return received_; }
  // Lines and frames received since the pause (0 when not paused).
  uint64_t ReceivedWhilePaused() const { return paused_ ? received_ - pausedAt_ : 0; }

  // What the console shows, oldest first: the entries frozen by a pause,
  // or the kept ones, that pass the filter; only those numbered above
  // after.
  std::vector<const Entry*> Shown(const Filter& filter, uint64_t after = 0) const;
  // The shown entry of that number, or null.
  const Entry* Find(uint64_t number) const;

 private:
  void Add(Entry&& entry);

  std::deque<Entry> entries_;
  std::deque<Entry> frozen_;  // entries_ at the pause
  bool paused_ = false;
  uint64_t received_ = 0;
  uint64_t pausedAt_ = 0;
};

// Sixteen bytes a line: offset, the bytes in hex, and the printable ASCII
// ones ('.' for the others): "0000  B5 62 01 07  ...  |.b..|".
std::string HexDump(const uint8_t* bytes, std::size_t n);

}  // namespace console
