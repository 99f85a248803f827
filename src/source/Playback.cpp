/*
 * Plays a recording as a ByteSource, pacing it on two clock origins. hostStart_ is the host time
 * at Open or at the last resume, and recordStart_ is the recorded time of the first piece or of
 * the piece under way at resume. DueAt maps a recorded time onto the host clock. Read fetches
 * pieces into held_ and hands them out as they come due. While paused, each Step lets one piece
 * through, and at speed 0 ReadThrough copies straight into the caller's buffer. StartRun instead
 * gives reader_ to a RecordedRun that Drive steps, and Read returns nothing meanwhile.
 */
#include "source/Playback.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>

namespace source {
namespace {

// Caps the steps in one Drive call, so the caller regains control even when many ticks are due.
constexpr int kDriveSteps = 10000;

}  // namespace

double MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

PlaybackSource::PlaybackSource(std::string path, double speed, int baud,
                               std::function<double()> clock)
    : path_(std::move(path)), speed_(speed), baud_(baud), clock_(std::move(clock)) {}

bool PlaybackSource::Open() {
  // run_ is released first because it reads through reader_, which Close and Open reopen.
  run_.reset();
  Close();
  error_.clear();
  std::string why;
  if (!reader_.Open(path_, baud_, why)) {
    error_ = why;
    return false;
  }
  open_ = true;
  // Playback starts over: started_ false makes the first piece fix recordStart_ again.
  ended_ = endNoticed_ = paused_ = started_ = false;
  steps_ = 0;
  held_.clear();
  heldAt_ = 0;
  hostStart_ = clock_();
  return true;
}

void PlaybackSource::Close() {
  run_.reset();
  reader_.Close();
  open_ = false;
}

std::string PlaybackSource::Describe() const {
  if (speed_ <= 0) return "file://" + path_ + " (max)";
  if (speed_ == 1) return "file://" + path_;
  char factor[32];
  // Speed 2 gives " (2x)".
  std::snprintf(factor, sizeof factor, " (%gx)", speed_);
  return "file://" + path_ + factor;
}

std::string PlaybackSource::TakeNotice() {
  // The notice is given only once, after the end, and names the reader's error when there is one.
  if (!ended_ || endNoticed_) return {};
  endNoticed_ = true;
  return reader_.Error().empty() ? "end of the recording"
                                 : "the recording cannot be read further: " + reader_.Error();
}

std::vector<std::string> PlaybackSource::TakeEvents() {
  std::vector<std::string> out;
  out.swap(events_);
  return out;
}

void PlaybackSource::Pause(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (!paused) {
    // The recording goes on from where it stands, steps taken or not.
    hostStart_ = clock_();
    if (started_) recordStart_ = heldMono_;
    steps_ = 0;
  }
}

double PlaybackSource::DueAt(double mono) const {
  // At speed 0 every piece is already due. Example: hostStart 100, recordStart 50, mono 54 and
  // speed 2 give 100 + 4 / 2 = 102.
  if (speed_ <= 0) return -std::numeric_limits<double>::infinity();
  return hostStart_ + (mono - recordStart_) / speed_;
}

bool PlaybackSource::Fetch() {
  held_.resize(kPieceBytes);
  heldAt_ = 0;
  for (;;) {
    const Piece piece = reader_.Next(held_.data(), held_.size());
    // Events between pieces are queued, and the loop goes on until there are bytes or the end.
    if (piece.type == Piece::Type::Event) {
      events_.push_back(piece.event);
      continue;
    }
    if (piece.type == Piece::Type::End) {
      held_.clear();
      ended_ = true;
      return false;
    }
    held_.resize(piece.count);
    Reached(piece.mono);
    return true;
  }
}

std::size_t PlaybackSource::Read(uint8_t* buffer, std::size_t max) {
  if (!open_ || run_) return 0;
  if (speed_ <= 0 && !paused_) return ReadThrough(buffer, max);
  std::size_t out = 0;
  const double now = clock_();
  while (out < max && !ended_) {
    if (heldAt_ >= held_.size()) {
      // Paused with no step waiting, nothing is read.
      if (paused_ && steps_ == 0) break;
      const std::size_t events = events_.size();
      if (!Fetch()) break;
      // While paused, each fetched piece uses up one step.
      if (paused_) --steps_;
      if (out > 0 && events_.size() > events) break;  // an event ends a Read
    }
    // One step lets one recorded read through whenever it is due.
    if (!paused_ && now < DueAt(heldMono_)) break;
    out += TakeHeld(buffer + out, max - out);
    // While paused, reading stops once one piece is emptied, even if the buffer has room.
    if (paused_ && heldAt_ >= held_.size()) break;
  }
  return out;
}

std::size_t PlaybackSource::TakeHeld(uint8_t* buffer, std::size_t max) {
  const std::size_t take = std::min(max, held_.size() - heldAt_);
  if (take > 0) std::memcpy(buffer, held_.data() + heldAt_, take);
  heldAt_ += take;
  return take;
}

// As fast as possible: the recorded reads straight into the caller's
// buffer, as many as fit before the next event.
std::size_t PlaybackSource::ReadThrough(uint8_t* buffer, std::size_t max) {
  // Bytes left in held_ from the paced path go out first, keeping the order.
  std::size_t out = TakeHeld(buffer, max);
  while (out < max && !ended_) {
    const Piece piece = reader_.Next(buffer + out, max - out, true);
    if (piece.type == Piece::Type::Event) {
      events_.push_back(piece.event);
      if (out > 0) break;  // an event ends a Read
      continue;
    }
    if (piece.type == Piece::Type::End) {
      ended_ = true;
      break;
    }
    Reached(piece.mono);
    out += piece.count;
  }
  return out;
}

void PlaybackSource::Reached(double mono) {
  heldMono_ = mono;
  if (!started_) {
    started_ = true;
    recordStart_ = mono;
  }
}

bool PlaybackSource::StartRun() {
  if (!Open()) return false;
  run_ = std::make_unique<RecordedRun>(reader_);
  recordStart_ = heldMono_ = run_->Start();
  started_ = true;
  return true;
}

bool PlaybackSource::Drive(RecordedTest& test, uint64_t budget, std::string& why) {
  // With no run, or after the end, there is nothing to step and the call succeeds.
  if (!run_ || ended_) return true;
  const uint64_t until = run_->BytesFed() + budget;
  // Each step when the recorded time the last one reached is due; a call
  // takes a bounded number of steps, ticks without bytes included.
  for (int steps = 0; steps < kDriveSteps && !paused_ && run_->BytesFed() < until &&
                      DueAt(run_->Now()) <= clock_();
       ++steps) {
    if (!run_->Step(test, why)) {
      ended_ = run_->AtEnd();
      return false;
    }
    heldMono_ = run_->Now();  // where Play goes on from after a pause
  }
  return true;
}

double PlaybackSource::WakeAt(double now) const {
  if (!open_ || ended_ || run_ || (paused_ && steps_ == 0))
    return std::numeric_limits<double>::infinity();
  // When the next piece is not fetched yet, or a step waits while paused, Read should be called
  // now.
  if (heldAt_ >= held_.size() || paused_) return now;  // the next piece is not known yet
  return std::max(now, DueAt(heldMono_));
}

}  // namespace source
