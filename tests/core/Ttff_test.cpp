// The TTFF cycle runner: cycles end at the first fix of the required kind
// after the reset, time-outs count as failed cycles, and the run ends after
// the cycles asked for.
#include "measure/Ttff.h"

#include <gtest/gtest.h>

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
  for (const Case& c : cases)
    EXPECT_EQ(measure::FixMeets(Fix(0, c.mode, c.valid), c.kind), c.meets)
        << measure::FixKindName(c.kind) << " mode " << c.mode << " valid " << c.valid;

  measure::TtffOptions options;
  options.fix = FixKind::TwoD;
  TtffRunner runner(options);
  runner.Start();
  runner.ResetSent(10.0);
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

}  // namespace
