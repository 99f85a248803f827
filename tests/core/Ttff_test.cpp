// The TTFF cycle runner: cycles end at the first real fix of the required
// kind after the reset has shown its effect, a reset without effect and a
// time-out fail the cycle, and the run ends after the cycles asked for.
#include "measure/Ttff.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using measure::FixEvent;
using measure::FixKind;
using measure::TtffRunner;

FixEvent Fix(double time, int mode, bool valid = true, int used = 7) {
  FixEvent f;
  f.time = time;
  f.mode = mode;
  f.valid = valid;
  f.satsUsed = used;
  f.cn0Top4 = 42.5;
  return f;
}

TEST(Ttff, CyclesEndAtTheFirstFixOfTheKindAndTimeOutsFail) {
  measure::TtffOptions options;
  options.cycles = 3;
  options.timeoutSeconds = 60;
  TtffRunner runner(options);
  EXPECT_EQ(runner.state(), TtffRunner::State::Idle);
  runner.Start();
  ASSERT_EQ(runner.state(), TtffRunner::State::NeedReset);
  EXPECT_EQ(runner.CurrentCycle(), 1);

  // Cycle 1: fixes before the reset, invalid fixes and 2D fixes do not end it.
  EXPECT_FALSE(runner.Fix(Fix(99.0, 3)));
  runner.ResetSent(100.0);
  EXPECT_EQ(runner.state(), TtffRunner::State::Waiting);
  EXPECT_FALSE(runner.Fix(Fix(99.95, 3)));  // arrived before the reset went out
  EXPECT_FALSE(runner.ResetTookEffect());
  EXPECT_FALSE(runner.EpochEnded(false, 100.5));  // the fix dropped: the reset took effect
  EXPECT_TRUE(runner.ResetTookEffect());
  EXPECT_FALSE(runner.Fix(Fix(101.0, 3, false)));
  EXPECT_FALSE(runner.Fix(Fix(120.0, 2)));
  EXPECT_FALSE(runner.Tick(159.9));
  EXPECT_DOUBLE_EQ(runner.Elapsed(130.0), 30.0);
  EXPECT_TRUE(runner.Fix(Fix(131.25, 3)));
  ASSERT_EQ(runner.cycles().size(), 1u);
  EXPECT_TRUE(runner.cycles()[0].fixed);
  EXPECT_DOUBLE_EQ(runner.cycles()[0].seconds, 31.25);
  EXPECT_EQ(runner.cycles()[0].satsUsed, 7);
  EXPECT_EQ(runner.state(), TtffRunner::State::NeedReset);

  // Cycle 2 times out: it fails and the next cycle is due.
  runner.ResetSent(200.0);
  EXPECT_EQ(runner.CurrentCycle(), 2);
  EXPECT_FALSE(runner.Tick(260.0));  // exactly the time-out is still in time
  EXPECT_TRUE(runner.Tick(260.05));
  ASSERT_EQ(runner.cycles().size(), 2u);
  EXPECT_FALSE(runner.cycles()[1].fixed);
  EXPECT_DOUBLE_EQ(runner.cycles()[1].seconds, 60.0);
  EXPECT_EQ(runner.cycles()[1].number, 2);

  // Cycle 3: a fix reported after the time-out ends it as failed too.
  runner.ResetSent(300.0);
  EXPECT_FALSE(runner.EpochEnded(false, 301.0));
  EXPECT_TRUE(runner.Fix(Fix(361.0, 3)));
  EXPECT_FALSE(runner.cycles()[2].fixed);
  EXPECT_EQ(runner.state(), TtffRunner::State::Done);
  EXPECT_EQ(runner.CurrentCycle(), 3);
  EXPECT_FALSE(runner.Fix(Fix(400.0, 3)));  // nothing after the end
}

TEST(Ttff, FixKindDecidesWhichReportsCount) {
  struct Case {
    FixKind kind;
    int mode;
    bool valid;
    bool meets;
  };
  const Case cases[] = {
      {FixKind::ThreeD, 3, true, true},  {FixKind::ThreeD, 2, true, false},
      {FixKind::ThreeD, 0, true, false}, {FixKind::ThreeD, 3, false, false},
      {FixKind::TwoD, 2, true, true},    {FixKind::TwoD, 3, true, true},
      {FixKind::TwoD, 1, true, false},   {FixKind::TwoD, 2, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(measure::FixMeets(Fix(0, c.mode, c.valid), c.kind), c.meets)
        << measure::FixKindName(c.kind) << " mode " << c.mode << " valid " << c.valid;
    // Dead reckoning, manual and simulated positions are never a fix.
    FixEvent estimate = Fix(0, c.mode, c.valid);
    estimate.estimated = true;
    EXPECT_FALSE(measure::FixMeets(estimate, c.kind)) << "mode " << c.mode;
  }

  measure::TtffOptions options;
  options.fix = FixKind::TwoD;
  TtffRunner runner(options);
  runner.Start();
  runner.ResetSent(10.0);
  runner.EpochEnded(false, 11.0);
  EXPECT_TRUE(runner.Fix(Fix(12.5, 2)));
  EXPECT_DOUBLE_EQ(runner.cycles().at(0).seconds, 2.5);
  EXPECT_EQ(runner.state(), TtffRunner::State::Done);
}

TEST(Ttff, StopDropsTheCycleUnderWayAndStartBeginsAfresh) {
  measure::TtffOptions options;
  options.cycles = 5;
  TtffRunner runner(options);
  runner.Start();
  runner.ResetSent(0.0);
  runner.EpochEnded(false, 1.0);
  EXPECT_TRUE(runner.Fix(Fix(3.0, 3)));
  runner.ResetSent(10.0);
  runner.Stop();
  EXPECT_EQ(runner.state(), TtffRunner::State::Done);
  EXPECT_EQ(runner.cycles().size(), 1u);
  EXPECT_FALSE(runner.Tick(1000.0));
  runner.Start();
  EXPECT_TRUE(runner.cycles().empty());
  EXPECT_EQ(runner.state(), TtffRunner::State::NeedReset);
}

// Epochs at 1 Hz from `from` up to `to`, each with the fix given.
void Epochs(TtffRunner& runner, double from, double to, bool fixed) {
  for (double t = from; t <= to + 1e-9; t += 1.0) runner.EpochEnded(fixed, t);
}

TEST(Ttff, AResetThatLeavesTheFixInPlaceFailsTheCycle) {
  measure::TtffOptions options;
  options.cycles = 2;
  options.resetEffectEpochs = 5;
  TtffRunner runner(options);
  runner.Start();
  Epochs(runner, 1.0, 4.0, true);  // fixed before the reset
  runner.ResetSent(4.3);
  // Every epoch after it still has the fix: fix reports never end the cycle.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(runner.EpochEnded(true, 5.0 + i));
    EXPECT_FALSE(runner.Fix(Fix(5.01 + i, 3))) << "epoch " << i;
  }
  EXPECT_TRUE(runner.EpochEnded(true, 9.0)) << "the fifth epoch without effect ends it";
  ASSERT_EQ(runner.cycles().size(), 1u);
  const measure::TtffCycle& c = runner.cycles()[0];
  EXPECT_FALSE(c.fixed);
  EXPECT_TRUE(c.resetIgnored);
  EXPECT_NEAR(c.seconds, 4.7, 1e-9);
  EXPECT_EQ(runner.state(), TtffRunner::State::NeedReset);

  // The next reset works: one epoch without a fix, then the fix ends the cycle.
  runner.ResetSent(9.5);
  EXPECT_FALSE(runner.EpochEnded(false, 10.0));
  EXPECT_FALSE(runner.Fix(Fix(10.01, 3, false)));
  EXPECT_FALSE(runner.EpochEnded(true, 11.0)) << "a fix after the effect is the cycle's";
  EXPECT_TRUE(runner.Fix(Fix(11.01, 3)));
  EXPECT_TRUE(runner.cycles()[1].fixed);
  EXPECT_FALSE(runner.cycles()[1].resetIgnored);
  EXPECT_NEAR(runner.cycles()[1].seconds, 1.51, 1e-9);
}

TEST(Ttff, APauseOfOneEpochOrMoreIsTheResetsEffect) {
  struct Case {
    const char* name;
    double lastEpoch;  // the last epoch before the reset began here (1 Hz before it)
    double resetAt;
    double nextEpoch;  // the first epoch after, with a fix
    bool counts;       // its fix ends the cycle
  } cases[] = {
      {"steady output", 5.0, 5.3, 6.0, false},
      {"jitter", 5.0, 5.3, 6.4, false},
      {"one epoch missing", 5.0, 5.3, 7.0, true},
      {"silent for seconds", 5.0, 5.3, 9.6, true},
      {"the silence came before the reset", 5.0, 6.3, 6.5, false},
  };
  for (const Case& c : cases) {
    TtffRunner runner;
    runner.Start();
    Epochs(runner, c.lastEpoch - 4, c.lastEpoch, true);
    runner.ResetSent(c.resetAt);
    runner.EpochEnded(true, c.nextEpoch);  // ends the epoch under way at the reset
    EXPECT_EQ(runner.Fix(Fix(c.nextEpoch + 0.01, 3)), c.counts) << c.name;
  }

  // The clock sees a pause under way before any sentence comes back.
  TtffRunner runner;
  runner.Start();
  Epochs(runner, 1.0, 5.0, true);
  runner.ResetSent(5.3);
  EXPECT_FALSE(runner.Tick(6.2));
  EXPECT_FALSE(runner.ResetTookEffect());
  EXPECT_FALSE(runner.Tick(6.6));
  EXPECT_TRUE(runner.ResetTookEffect());

  // Without an epoch before the reset there is no interval to miss: a first
  // epoch that comes late with a fix shows nothing.
  TtffRunner fresh;
  fresh.Start();
  fresh.ResetSent(0.02);
  EXPECT_FALSE(fresh.Tick(3.0));
  fresh.EpochEnded(true, 3.0);
  EXPECT_FALSE(fresh.Fix(Fix(3.01, 3)));
}

TEST(Ttff, ATimeOutSaysWhetherTheResetWasIgnored) {
  measure::TtffOptions options;
  options.cycles = 3;
  options.timeoutSeconds = 3;
  TtffRunner runner(options);
  runner.Start();
  // Fixed epochs only, fewer than resetEffectEpochs before the time-out.
  runner.ResetSent(0.5);
  Epochs(runner, 1.0, 3.0, true);
  EXPECT_TRUE(runner.Tick(3.6));
  EXPECT_TRUE(runner.cycles()[0].resetIgnored);
  // Nothing at all from the receiver: it timed out, nothing was ignored.
  runner.ResetSent(10.0);
  EXPECT_TRUE(runner.Tick(13.1));
  EXPECT_FALSE(runner.cycles()[1].resetIgnored);
  // Epochs without a fix until the time-out: the reset took, no fix came.
  runner.ResetSent(20.0);
  Epochs(runner, 21.0, 22.0, false);
  EXPECT_TRUE(runner.Tick(23.1));
  EXPECT_FALSE(runner.cycles()[2].resetIgnored);
  EXPECT_FALSE(runner.cycles()[2].fixed);
}

// NextTick is the first time the clock can change anything: ticked just
// before it the runner stays as it was, ticked there it moves on.
TEST(Ttff, NextTickIsWhenTheClockFirstChangesSomething) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  measure::TtffOptions options;
  options.cycles = 2;
  options.timeoutSeconds = 10;
  TtffRunner runner(options);
  EXPECT_EQ(runner.NextTick(), kInf) << "idle";
  runner.Start();
  EXPECT_EQ(runner.NextTick(), kInf) << "waiting for the reset to go out";

  // 1 Hz epochs, then silence after the reset: first the pause (1.5
  // intervals after the last epoch), then the time-out.
  Epochs(runner, 1.0, 5.0, true);
  runner.ResetSent(5.25);
  EXPECT_DOUBLE_EQ(runner.NextTick(), 6.5);
  EXPECT_FALSE(runner.Tick(6.49));
  EXPECT_FALSE(runner.ResetTookEffect());
  EXPECT_FALSE(runner.Tick(6.5));
  EXPECT_TRUE(runner.ResetTookEffect());
  EXPECT_DOUBLE_EQ(runner.NextTick(), 15.25);
  EXPECT_FALSE(runner.Tick(15.25)) << "a time-out is a wait longer than the time allowed";
  EXPECT_TRUE(runner.Tick(15.26));
  EXPECT_EQ(runner.cycles().size(), 1u);
  EXPECT_EQ(runner.NextTick(), kInf) << "the next cycle waits for its reset";

  // A reset soon after an epoch: the pause counts from half an interval
  // after the reset at the earliest.
  runner.ResetSent(20.0);
  runner.EpochEnded(false, 20.1);
  EXPECT_DOUBLE_EQ(runner.NextTick(), 30.0) << "an epoch without a fix already showed the effect";
  EXPECT_TRUE(runner.Tick(30.5));
  EXPECT_EQ(runner.NextTick(), kInf) << "done";
}

TEST(Ttff, EstimatedPositionsNeverEndACycle) {
  TtffRunner runner;
  runner.Start();
  runner.ResetSent(0.0);
  runner.EpochEnded(false, 1.0);
  for (int i = 0; i < 6; ++i) {
    FixEvent dr = Fix(1.5 + i, 3);
    dr.estimated = true;  // GGA quality 6: dead reckoning
    EXPECT_FALSE(runner.Fix(dr)) << i;
    EXPECT_FALSE(runner.EpochEnded(false, 2.0 + i));
  }
  EXPECT_TRUE(runner.Fix(Fix(8.5, 3)));
  EXPECT_DOUBLE_EQ(runner.cycles()[0].seconds, 8.5);
}

TEST(Ttff, WithAnAccuracyThresholdTheFirstFixCloseEnoughEndsTheCycle) {
  measure::TtffOptions options;
  options.reference = measure::Geodetic{46.5, 6.6, 400};
  options.accuracyMetres = 10;
  EXPECT_EQ(measure::TtffDefinition(options), "first real 3D fix within 10 m of the reference");
  TtffRunner runner(options);
  runner.Start();
  runner.ResetSent(0.0);
  runner.EpochEnded(false, 1.0);
  struct Step {
    double lat, lon;
    bool ends;
  } steps[] = {
      {NAN, NAN, false},         // no position
      {46.5005, 6.6, false},     // 56 m north
      {46.5, 6.6008, false},     // 61 m east
      {46.50004, 6.60005, true},  // 4.4 m north, 3.8 m east
  };
  double t = 1.5;
  for (const Step& s : steps) {
    FixEvent f = Fix(t += 1.0, 3);
    f.lat = s.lat;
    f.lon = s.lon;
    f.altMsl = 900;  // the height is no part of the threshold
    EXPECT_EQ(runner.Fix(f), s.ends) << s.lat << " " << s.lon;
  }
  EXPECT_DOUBLE_EQ(runner.cycles().at(0).seconds, 5.5);

  // Without a reference or without a threshold: the first real fix.
  for (measure::TtffOptions plain : {measure::TtffOptions{}, options}) {
    if (plain.reference) plain.accuracyMetres = 0;
    EXPECT_EQ(measure::TtffDefinition(plain), "first real 3D fix");
    TtffRunner first(plain);
    first.Start();
    first.ResetSent(0.0);
    first.EpochEnded(false, 1.0);
    FixEvent far = Fix(2.0, 3);
    far.lat = 47.0;
    far.lon = 7.0;
    EXPECT_TRUE(first.Fix(far));
  }
}

}  // namespace
