// The receiver's epochs, told once for every reader from the UTC time of
// day that its fix sentences carry. The one rule: a GGA, GNS or RMC of any
// talker whose checksum is not wrong and whose time field holds a valid
// time other than the current epoch's starts a new epoch; the epoch under
// way ends there. Every other sentence belongs to the epoch under way. A
// step forward of at most kLongestStepMs (across midnight too) continues
// the receiver's sequence; a step back or a longer one restarts it (time
// set, receiver restarted), which is not a loss of epochs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "nmea/LineScan.h"

namespace nmea {

struct EpochMark {
  int32_t utcMs = -1;      // time of day, ms; -1 before the first epoch
  double startedAt = 0;    // host time its first line arrived (the caller's clock)
  int64_t stepMs = -1;     // from the previous epoch; -1 when the sequence (re)starts here
  uint64_t number = 0;     // from 1 since the clock was cleared; 0 none yet
};

// The time of day (ms) that a scanned line gives its epoch: the time field
// of a GGA, GNS or RMC whose checksum is not wrong; -1 for any other line.
int32_t EpochTimeMs(const char* line, const LineScan& scan);

class EpochClock {
 public:
  static constexpr int64_t kLongestStepMs = 60'000;

  // A scanned line that arrived at now: true when it started a new epoch
  // (Previous() then holds the one that ended, if any; Current() the new).
  bool Line(const char* line, const LineScan& scan, double now);
  // The same for a time already read (EpochTimeMs).
  bool Time(int32_t utcMs, double now);

  // The next time starts the sequence again (stepMs -1) whatever its step:
  // the feeder's times now come from another source (another time scale).
  void NewTimeBase() { newBase_ = true; }

  const EpochMark& Current() const { return current_; }
  const EpochMark& Previous() const { return previous_; }
  bool Started() const { return current_.number > 0; }
  void Clear() { *this = EpochClock(); }

 private:
  EpochMark current_;
  EpochMark previous_;
  bool newBase_ = false;
};

}  // namespace nmea
