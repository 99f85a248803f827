// Time to first fix: cycles of reset and wait. Each cycle starts when the
// last byte of the reset command has left the host (the caller's monotonic
// clock after the write has drained) and ends at the first fix report of
// the required kind that arrives after it, or at the time-out, which counts
// as a failed cycle. Pure state: the caller sends the resets, feeds fix
// reports stamped with the time their bytes arrived, and ticks the clock.
#pragma once
#include <cstdint>
#include <vector>

#include "receiver/StartCommands.h"

namespace measure {

enum class FixKind : uint8_t { TwoD, ThreeD };  // "2d" "3d"
const char* FixKindName(FixKind kind);

// One sentence's report of the fix, stamped with the host monotonic time
// (seconds) at which its bytes arrived.
struct FixEvent {
  double time = 0;
  bool valid = false;  // the receiver calls the fix valid
  int mode = 0;        // 0 unknown, 1 none, 2 2D, 3 3D
  int satsUsed = -1;   // -1 unknown
  double cn0Top4 = -1;  // mean C/N0 of the four strongest satellites, dB-Hz; -1 unknown
};

// A valid fix of at least the given kind: 3D needs mode 3, 2D mode 2 or 3.
bool FixMeets(const FixEvent& fix, FixKind kind);

struct TtffCycle {
  int number = 0;        // from 1
  double resetAt = 0;    // host time the reset was sent
  bool fixed = false;    // false: timed out
  double seconds = 0;    // time to first fix, or the time waited
  int satsUsed = -1;     // at the fix
  double cn0Top4 = -1;   // at the fix
};

struct TtffOptions {
  StartKind start = StartKind::Cold;
  int cycles = 1;
  FixKind fix = FixKind::ThreeD;
  double timeoutSeconds = 300;
};

class TtffRunner {
 public:
  enum class State : uint8_t { Idle, NeedReset, Waiting, Done };

  explicit TtffRunner(const TtffOptions& options = {}) : options_(options) {}

  void Start();  // Idle or Done -> NeedReset (cycles cleared)
  // Ends the run; a cycle being waited for is not counted.
  void Stop();
  // The reset's last byte left at now: NeedReset -> Waiting.
  void ResetSent(double now);
  // A fix report; true when it ended the cycle being waited for.
  bool Fix(const FixEvent& fix);
  // The clock; true when the cycle being waited for timed out.
  bool Tick(double now);

  State state() const { return state_; }
  bool Running() const { return state_ == State::NeedReset || state_ == State::Waiting; }
  const TtffOptions& options() const { return options_; }
  // The cycle under way or next (from 1); cycles().size() once done.
  int CurrentCycle() const { return static_cast<int>(cycles_.size()) + (Running() ? 1 : 0); }
  // Seconds since the current cycle's reset; 0 unless waiting.
  double Elapsed(double now) const { return state_ == State::Waiting ? now - resetAt_ : 0; }
  const std::vector<TtffCycle>& cycles() const { return cycles_; }

 private:
  void EndCycle(TtffCycle cycle);

  TtffOptions options_;
  State state_ = State::Idle;
  double resetAt_ = 0;
  std::vector<TtffCycle> cycles_;
};

}  // namespace measure
