// A test run on a recording's own clock: the recorded reads come to the
// test at their recorded times, the test's clock ticks at the times it asks
// for while the recording goes that far, and each reset the test calls for
// is the recording's next recorded reset, sent when it was recorded. So the
// start cycles and statistics of a recorded run come out as they were
// measured, whatever the pace of the playback. fixora-check and the
// window's Test page play recordings back through it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "source/Recording.h"

namespace source {

// What a run drives: a receiver session's test, as its owner holds it.
class RecordedTest {
 public:
  virtual ~RecordedTest() = default;
  // Bytes recorded at now.
  virtual void Bytes(const uint8_t* bytes, std::size_t count, double now) = 0;
  // The test's clock.
  virtual void Tick(double now) = 0;
  // When Tick next has something to do without new bytes: now when a reset
  // is due, infinity when only bytes can change anything.
  virtual double NextTick(double now) const = 0;
  // The kind of the reset due now ("cold"), or empty when none is.
  virtual std::string ResetDue() const = 0;
  // The reset counts as sent at now.
  virtual void ResetSent(double now) = 0;
};

class RecordedRun {
 public:
  // reader: open at the recording's start; it must outlive the run.
  explicit RecordedRun(RecordingReader& reader) : reader_(reader) {}

  // Reads up to the first bytes (past a leading "start"): the test starts
  // at the returned time.
  double Start();
  // The recorded clock: where the run stands.
  double Now() const { return now_; }
  // One step of the test: a tick it asks for, one recorded read, or a
  // reset. False with why when the run cannot go on (the recording ends,
  // or holds no reset of the kind the test asks for).
  bool Step(RecordedTest& test, std::string& why);
  // Bytes given to the test so far.
  uint64_t BytesFed() const { return fed_; }
  // Every recorded byte has been given.
  bool AtEnd() const { return piece_.type == Piece::Type::End; }
  // The bytes the recording holds from where the run stands, each with its
  // recorded time (never before the run's clock), past the test: for a
  // recording made of the playback to hold every byte after the test ended.
  void Rest(const std::function<void(const uint8_t*, std::size_t, double)>& take);

 private:
  void Advance();
  void Feed(RecordedTest& test);
  bool Resets(RecordedTest& test, std::string& why);
  std::string Ended() const;

  RecordingReader& reader_;
  Piece piece_;  // read ahead
  uint8_t buffer_[4096];
  double now_ = 0, last_ = 0;
  uint64_t fed_ = 0;
};

// The resets a recording holds, in order ("cold", "warm"), for a test to
// know before it starts whether a recording can give its cycles.
struct RecordedResets {
  bool timed = false;  // it has a times file (without one it holds no events)
  std::vector<std::string> kinds;
};
// False with error when the recording cannot be read.
bool ReadResets(const std::string& path, RecordedResets& resets, std::string& error);

}  // namespace source
