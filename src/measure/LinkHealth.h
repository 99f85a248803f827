// Link health of one receiver's serial line, counted on the receive path:
// sentences per kind (talker and type) with their rates, checksum rejects,
// sentences without a checksum or with text after it, noise bytes outside
// any sentence, lines dropped as too long or cut off, binary frames, epochs
// missed in the receiver's UTC sequence, and the line's load against its
// capacity. It reads what the receive path has already found (each line's
// scan, the epoch clock's marks) and parses no text itself. Fixed storage;
// nothing is allocated while counting.
//
// The output rate is the typical step between epochs: the median of the
// last few steps, so that one early or late time stamp does not change it.
// A gap counts as missed epochs only when it spans whole typical steps
// (2 steps: 1 missed, 3 steps: 2, ...). Epochs missed in a gap during which
// the link showed damage (a checksum reject, a line cut off or too long,
// noise bytes) count as lost on the link; those of a clean gap as skipped
// by the receiver.
//
// The load is the bytes a second against what the line's rate carries (10
// bits a byte). More than kMostLoadPercent of it cannot come through a
// serial line at that rate: the port is something else (a pseudo-terminal,
// a USB receiver that ignores the rate), and the figure says nothing of the
// receiver.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nmea/EpochClock.h"
#include "nmea/LineScan.h"

namespace measure {

struct SentenceKindHealth {
  std::string name;  // the address after '$': "GPGGA", "PSRF101", ...; "invalid"
                     // for every address that is empty or not upper-case letters and digits
  uint64_t count = 0;
  uint64_t rejected = 0;  // of count, refused for a wrong checksum
  double rateHz = 0;      // 0 until it can be told
};

struct LinkHealthSnapshot {
  std::vector<SentenceKindHealth> kinds;  // in order of first arrival
  uint64_t lines = 0;       // completed lines
  uint64_t rejected = 0;    // wrong checksum
  uint64_t noChecksum = 0;  // no "*hh" at all
  uint64_t noiseBytes = 0;  // outside any sentence and frame (every byte of a line dropped as too long)
  uint64_t tooLong = 0;     // lines dropped for overflowing the line buffer
  uint64_t cutLines = 0;    // lines cut off by a new '$' before their line feed
  uint64_t trailingText = 0;  // lines with text after a correct "*hh"
  uint64_t binaryFrames = 0;  // UBX, RTCM 3 and SiRF binary frames
  uint64_t epochs = 0;      // epochs the clock started (distinct UTC times of GGA, RMC or GNS)
  uint64_t epochsMissed = 0;  // epochsSkipped + epochsLost
  uint64_t epochsSkipped = 0;  // missed in clean gaps: the receiver skipped them
  uint64_t epochsLost = 0;     // missed in gaps with damage on the link
  double epochRateHz = 0;   // the receiver's own output rate; 0 until two epochs
  uint64_t bytes = 0;
  double seconds = 0;         // time the figures cover (host clock, else the receiver's)
  double bytesPerSecond = 0;  // 0 without a host clock
  double loadPercent = -1;    // bytes per second against baud / 10; -1 when unknown
  int baud = 0;               // the line's rate the load is measured against; 0 unknown
  bool fasterThanLine = false;  // loadPercent beyond what a serial line at baud carries
};

// "faster than 4800 bit/s can carry: not a serial line" when the load is
// beyond the line (fasterThanLine), else "".
std::string FasterThanLineNote(const LinkHealthSnapshot& health);
// The load as the Test page words it: "42 %", "881 % (faster than 4800
// bit/s can carry: not a serial line)", "-" when unknown.
std::string LoadText(const LinkHealthSnapshot& health, int decimals);
// The Test page's link health text: the counts and the epochs in one
// paragraph (the page breaks it after a comma where it must), then the load.
std::string LinkHealthText(const LinkHealthSnapshot& health);

class LinkHealth {
 public:
  static constexpr int MaxKinds = 48;  // kinds beyond these count under "other"
  static constexpr int StepWindow = 15;  // recent steps whose median is the typical one
  // Addresses that are empty or hold anything but upper-case letters and digits.
  static constexpr const char* MalformedName = "invalid";
  // Above this, the bytes came faster than a serial line at the rate set can
  // carry them (allowing for the two ends' clocks and the host's timing).
  static constexpr double kMostLoadPercent = 105;

  void SetBaud(int baud) { baud_ = baud; }
  void Clear();

  // A chunk of bytes read from the port at host monotonic time now (seconds),
  // before it goes through line assembly. Tools without a clock (replay)
  // pass now < 0: rates then follow the receiver's UTC.
  void Chunk(std::size_t bytes, double now) {
    bytes_ += bytes;
    inFirstChunk_ = false;
    if (now < 0) return;
    if (firstTime_ < 0) {
      firstTime_ = now;
      firstChunkBytes_ = bytes;
      inFirstChunk_ = true;
    }
    lastTime_ = now;
  }
  // Every completed line with its scan, as the line assembler hands it over.
  void Line(const char* line, std::size_t length, const nmea::LineScan& scan);
  // An epoch the epoch clock started.
  void Epoch(const nmea::EpochMark& epoch);
  void Noise(std::size_t bytes) {
    noise_ += bytes;
    damaged_ = damaged_ || bytes > 0;
  }
  void TooLong() {
    ++tooLong_;
    damaged_ = true;
  }
  void LineCut() {
    ++cut_;
    damaged_ = true;
  }
  void BinaryFrame() { ++frames_; }

  LinkHealthSnapshot Snapshot() const;
  uint64_t Lines() const { return lines_; }

 private:
  struct Kind {
    uint64_t key;  // up to 7 name bytes and the name's length (see KindKey)
    uint64_t count;
    uint64_t rejected;
    uint64_t firstChunk;  // lines of the first chunk, outside the timed span
  };
  Kind* Counted(uint64_t key);
  // readable: the bytes that may be read from address, at least length.
  Kind* FindKind(const char* address, std::size_t length, std::size_t readable);
  // A kind not found under its packed name (name).
  Kind* NewKind(const char* address, std::size_t length, uint64_t name);
  int64_t TypicalStepMs() const;
  uint64_t MissedIn(int64_t step, int64_t typical) const;
  void Judge(int held, int64_t typical);
  double ReceiverSeconds(int64_t typical) const;

  Kind kinds_[MaxKinds + 1] = {};  // the last one is "other"
  int kindCount_ = 0;
  int lastKind_ = 0;  // where the last line's kind was found
  int baud_ = 0;
  uint64_t lines_ = 0, rejected_ = 0, noChecksum_ = 0, noise_ = 0, tooLong_ = 0;
  uint64_t cut_ = 0, trailing_ = 0, frames_ = 0;
  uint64_t bytes_ = 0, firstChunkBytes_ = 0;
  double firstTime_ = -1, lastTime_ = -1;
  bool inFirstChunk_ = false;
  // Epochs: steps inside runs of the receiver's sequence (the clock says
  // where one restarts).
  uint64_t epochs_ = 0, segments_ = 0;
  int64_t spanMs_ = 0;  // sum of steps inside runs
  int64_t steps_[StepWindow] = {};
  bool stepDamaged_[StepWindow] = {};  // the link showed damage during the step
  bool damaged_ = false;               // since the epoch under way started
  int stepCount_ = 0;   // steps held (up to StepWindow)
  int stepNext_ = 0;    // where the next step goes
  uint64_t missed_ = 0;         // of the steps already judged
  uint64_t lost_ = 0;           // of missed_, in steps with damage
  int unjudged_ = 0;            // the first steps, judged once enough are held
  int64_t typical_ = 0;         // TypicalStepMs() of the steps held, once enough are
};

}  // namespace measure
