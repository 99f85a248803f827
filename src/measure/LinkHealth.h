// Link health of one receiver's serial line, counted on the receive path:
// sentences per kind (talker and type) with their rates, checksum rejects,
// sentences without a checksum or with text after it, noise bytes outside
// any sentence, lines dropped as too long or cut off, binary frames, epochs missed in the receiver's UTC sequence, and
// the line's load against its capacity. Fixed storage; nothing is
// allocated while counting.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nmea/LineAssembler.h"

namespace measure {

struct SentenceKindHealth {
  std::string name;  // the address after '$': "GPGGA", "PSRF101", ...; "invalid"
                     // for every address that is empty or not letters and digits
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
  uint64_t epochs = 0;      // distinct UTC times seen in GGA, RMC or GNS
  uint64_t epochsMissed = 0;
  double epochRateHz = 0;   // the receiver's own output rate; 0 until two epochs
  uint64_t bytes = 0;
  double seconds = 0;         // time the figures cover (host clock, else the receiver's)
  double bytesPerSecond = 0;  // 0 without a host clock
  double loadPercent = -1;    // bytes per second against baud / 10; -1 when unknown
};

class LinkHealth {
 public:
  static constexpr int MaxKinds = 48;  // kinds beyond these count under "other"

  void SetBaud(int baud) { baud_ = baud; }
  void Clear();

  // A chunk of bytes read from the port at host monotonic time now (seconds),
  // before it goes through line assembly. Tools without a clock (replay)
  // pass now < 0: rates then follow the receiver's UTC.
  void Chunk(std::size_t bytes, double now);
  // Every completed line as the line assembler hands it over.
  void Line(const char* line, std::size_t length);
  void Noise(std::size_t bytes) { noise_ += bytes; }
  void TooLong() { ++tooLong_; }
  void LineCut() { ++cut_; }
  void BinaryFrame() { ++frames_; }

  LinkHealthSnapshot Snapshot() const;

 private:
  struct Kind {
    char name[8];
    std::size_t nameLength;
    uint64_t count;
    uint64_t rejected;
    uint64_t firstChunk;  // lines of the first chunk, outside the timed span
  };
  Kind* FindKind(const char* name, std::size_t length);
  void Epoch(const char* line, std::size_t length);
  double ReceiverSeconds() const;

  Kind kinds_[MaxKinds + 1] = {};  // the last one is "other"
  int kindCount_ = 0;
  int baud_ = 0;
  uint64_t lines_ = 0, rejected_ = 0, noChecksum_ = 0, noise_ = 0, tooLong_ = 0;
  uint64_t cut_ = 0, trailing_ = 0, frames_ = 0;
  uint64_t bytes_ = 0, firstChunkBytes_ = 0;
  double firstTime_ = -1, lastTime_ = -1;
  bool inFirstChunk_ = false;
  // Epochs: the UTC sequence in milliseconds of the day, split into
  // segments where the time jumps back or far ahead (a restart).
  int64_t lastEpochMs_ = -1;
  int64_t minStepMs_ = 0;  // the output interval: the smallest step seen
  int64_t spanMs_ = 0;     // sum of steps inside segments
  uint64_t epochs_ = 0, segments_ = 0;
};

// A line sink that counts into a LinkHealth and hands every event on to
// the sink it wraps (the window's tick, replay, fixora-check).
class HealthTap : public nmea::LineSink {
 public:
  HealthTap(LinkHealth& health, nmea::LineSink& next) : health_(health), next_(next) {}
  void LineCompleted(const char* line, std::size_t length) override {
    health_.Line(line, length);
    next_.LineCompleted(line, length);
  }
  void LineDispatched(nmea::Dispatch d) override { next_.LineDispatched(d); }
  void NoiseBytes(std::size_t count) override {
    health_.Noise(count);
    next_.NoiseBytes(count);
  }
  void LineTooLong() override {
    health_.TooLong();
    next_.LineTooLong();
  }
  void LineCut() override {
    health_.LineCut();
    next_.LineCut();
  }

 private:
  LinkHealth& health_;
  nmea::LineSink& next_;
};

}  // namespace measure
