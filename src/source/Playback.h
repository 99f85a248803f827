// A recording played back as a source: its bytes come as they were
// recorded, at the recorded pace times a speed (or as fast as they are
// read), with pause and one read at a time while paused.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "source/ByteSource.h"
#include "source/RecordedRun.h"
#include "source/Recording.h"

namespace source {

// Host monotonic seconds.
double MonotonicNow();

class PlaybackSource : public ByteSource {
 public:
  static constexpr std::size_t kPieceBytes = 4096;

  // speed: times the recorded pace, 0 as fast as possible. baud paces a
  // recording without its times file. clock: host monotonic seconds.
  PlaybackSource(std::string path, double speed, int baud,
                 std::function<double()> clock = MonotonicNow);

  bool Open() override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  std::size_t Read(uint8_t* buffer, std::size_t max) override;
  std::string Describe() const override;
  std::string TakeNotice() override;
  double WakeAt(double now) const override;

  void Pause(bool paused);
  bool Paused() const { return paused_; }
  // While paused: lets the next recorded read through.
  void Step() { ++steps_; }
  bool Ended() const { return ended_; }
  bool Timed() const { return reader_.Timed(); }
  // The events (resets, end) that the bytes read so far reached, since the
  // last call. A Read never gives bytes from both sides of an event.
  std::vector<std::string> TakeEvents();
  const std::string& Path() const { return path_; }

  // A test on the recorded clock (see RecordedRun): the recording plays
  // from its start again into a run that Drive steps, to its end; Read
  // gives nothing meanwhile. False with Error() when it cannot be opened.
  bool StartRun();
  bool InRun() const { return run_ != nullptr; }
  // Steps the run while its recorded clock is due at the speed (as fast as
  // possible: until budget bytes went), not while paused. False with why
  // when a step failed (the recording's end, or a reset the test cannot
  // have); at the end of the recording, nothing more.
  bool Drive(RecordedTest& test, uint64_t budget, std::string& why);
  // Where the run stands on the recorded clock.
  double RunNow() const { return run_ ? run_->Now() : 0; }

 private:
  // The host time at which a piece recorded at mono is due.
  double DueAt(double mono) const;
  bool Fetch();  // the next bytes into held_; false at the end
  std::size_t TakeHeld(uint8_t* buffer, std::size_t max);
  std::size_t ReadThrough(uint8_t* buffer, std::size_t max);
  void Reached(double mono);  // a piece recorded at mono is under way

  std::string path_;
  double speed_;
  int baud_;
  std::function<double()> clock_;
  RecordingReader reader_;
  bool open_ = false, ended_ = false, endNoticed_ = false;
  bool paused_ = false;
  int steps_ = 0;
  bool started_ = false;       // the first piece fixed the two clocks' origins
  double hostStart_ = 0, recordStart_ = 0;
  std::vector<uint8_t> held_;  // bytes of the piece under way
  std::size_t heldAt_ = 0;
  double heldMono_ = 0;
  std::vector<std::string> events_;
  std::unique_ptr<RecordedRun> run_;  // over reader_
};

}  // namespace source
