// Time to first fix: cycles of reset and wait. Each cycle starts when the
// last byte of the reset command has left the host (the caller's monotonic
// clock after the write has drained) and ends at the first real fix of the
// required kind that arrives after the reset has shown its effect, or at
// the time-out, which counts as a failed cycle.
//
// The reset's effect: an epoch without such a fix, or the output pausing
// for at least one epoch (a step between epochs of 1.5 intervals or more),
// after the reset went out. A receiver that keeps its fix through
// resetEffectEpochs epochs after the reset ignored it: that cycle fails.
// Real fixes only: an estimate (GGA quality 6, 7 or 8; RMC or GNS mode
// letter E, M or S) never ends a cycle. With a reference position and an
// accuracy threshold, only a fix within that horizontal distance of the
// reference ends a cycle.
//
// Pure state: the caller sends the resets, feeds fix reports and the end of
// each receiver epoch stamped with the time their bytes arrived, and ticks
// the clock.
#pragma once
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measure/Statistics.h"
#include "receiver/StartCommands.h"

namespace measure {

enum class FixKind : uint8_t { TwoD, ThreeD };  // "2d" "3d"
const char* FixKindName(FixKind kind);

// One sentence's report of the fix, stamped with the host monotonic time
// (seconds) at which its bytes arrived.
struct FixEvent {
  double time = 0;
  bool valid = false;  // the receiver calls the fix valid
  bool estimated = false;  // dead reckoning, manual or simulated: never a fix
  int mode = 0;        // 0 unknown, 1 none, 2 2D, 3 3D
  int satsUsed = -1;   // -1 unknown
  double cn0Top4 = -1;  // mean C/N0 of the four strongest satellites, dB-Hz; -1 unknown
  double lat = NAN, lon = NAN, altMsl = NAN;  // degrees, metres above mean sea level
};

// A valid, real fix of at least the given kind: 3D needs mode 3, 2D mode 2
// or 3.
bool FixMeets(const FixEvent& fix, FixKind kind);

struct TtffCycle {
  int number = 0;        // from 1
  double resetAt = 0;    // host time the reset was sent
  bool fixed = false;    // false: timed out, or the reset was ignored
  double seconds = 0;    // time to first fix, or the time waited
  int satsUsed = -1;     // at the fix
  double cn0Top4 = -1;   // at the fix
  bool resetIgnored = false;  // failed: no effect of the reset was seen
};

struct TtffOptions {
  StartKind start = StartKind::Cold;
  int cycles = 1;
  FixKind fix = FixKind::ThreeD;
  double timeoutSeconds = 300;
  // With both: a cycle ends at the first fix within accuracyMetres
  // (horizontal) of the reference.
  std::optional<Geodetic> reference;  // altitude above mean sea level
  double accuracyMetres = 0;          // <= 0: off
  // Epochs ended after the reset without its effect before the cycle fails
  // as "reset ignored".
  int resetEffectEpochs = 5;

  bool AccuracyDefined() const { return reference.has_value() && accuracyMetres > 0; }
};

// "first real 3D fix" or "first real 3D fix within 10 m of the reference":
// what ends a cycle under these options.
std::string TtffDefinition(const TtffOptions& options);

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
  // A receiver epoch ended at now (its successor's first bytes arrived);
  // realFix: it ended with a fix that meets the cycle's kind (FixMeets).
  // True when it ended the cycle being waited for (reset ignored).
  bool EpochEnded(bool realFix, double now);
  // The clock; true when the cycle being waited for timed out.
  bool Tick(double now);
  // The earliest time at which Tick can change anything (the time-out; a
  // pause in the output that shows the reset's effect): infinity when only
  // new input can. Until then Tick(now) changes nothing.
  double NextTick() const;

  State state() const { return state_; }
  bool Running() const { return state_ == State::NeedReset || state_ == State::Waiting; }
  const TtffOptions& options() const { return options_; }
  // The cycle under way or next (from 1); cycles().size() once done.
  int CurrentCycle() const { return static_cast<int>(cycles_.size()) + (Running() ? 1 : 0); }
  // Seconds since the current cycle's reset; 0 unless waiting.
  double Elapsed(double now) const { return state_ == State::Waiting ? now - resetAt_ : 0; }
  // The reset under way has shown its effect.
  bool ResetTookEffect() const { return state_ == State::Waiting && effectSeen_; }
  const std::vector<TtffCycle>& cycles() const { return cycles_; }

 private:
  void EndCycle(TtffCycle cycle);
  bool WithinThreshold(const FixEvent& fix) const;
  // The receiver's epoch interval from recent steps; 0 until known.
  double EpochInterval() const;
  // Output silent from the last epoch's start to now for at least one epoch.
  bool Paused(double now) const;

  TtffOptions options_;
  State state_ = State::Idle;
  double resetAt_ = 0;
  bool effectSeen_ = false;
  int epochsWithoutEffect_ = 0;
  // Epoch starts: the last one (< 0 none) and the recent steps between them.
  double lastEpochAt_ = -1;
  static constexpr int kSteps = 8;
  double steps_[kSteps] = {};
  int stepCount_ = 0;
  std::vector<TtffCycle> cycles_;
};

}  // namespace measure
