// One receiver's test driven by the simulated receiver in-process, over a
// line with a fixed delay: start cycles timed against the simulator's fix
// notes, sentences still on the wire after a reset, time-outs and the
// session standing still.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "TestKit.h"
#include "check/ReceiverTest.h"
#include "sim/SimReceiver.h"
#include "source/RecordedRun.h"

namespace {

constexpr double kStart = 1152532800;  // a whole UTC second
constexpr double kStep = 0.005;        // seconds per turn of the loop
constexpr double kWire = 0.03;         // from the receiver's UART to the host

struct Note {
  double seconds;
  std::string kind;
};

// The simulated receiver and the test, joined by a 19200 bit/s line whose
// bytes reach the host kWire seconds after they left the receiver; the
// resets reach the receiver at once.
class Bench {
 public:
  // onlyWhenDue: the clock reaches the test only when bytes come or at
  // the time it asks for (NextTick), as fixora-check's threads block on
  // their ports; else at every turn.
  Bench(const sim::ReceiverConfig& config, const check::Plan& plan, bool onlyWhenDue = false)
      : rx_(config, kStart), test_(plan, kStart), onlyWhenDue_(onlyWhenDue) {}

  // Runs until the test is done or `seconds` have passed.
  void Run(double seconds) {
    for (; now_ < kStart + seconds && test_.phase() != check::ReceiverTest::Phase::Done;
         now_ += kStep) {
      while (now_ >= nextEpoch_) rx_.Epoch(static_cast<int64_t>(nextEpoch_++), now_);
      Transmit();
      if (++turn_ % wakeEvery_ != 0) continue;  // the host has not woken yet
      const bool delivered = Deliver();
      if (onlyWhenDue_ && !delivered && now_ < test_.NextTick(now_)) continue;
      if (!delivered) ++clockTicks_;
      test_.Tick(now_);
      if (const StartCommand* reset = test_.ResetDue()) {
        rx_.Receive(reset->bytes, static_cast<std::size_t>(reset->length), now_);
        test_.ResetSent(now_);
        if (rec_) rec_->Event(std::string("reset ") + StartKindName(reset_), now_, 0);
        resetSent_ = true;
      }
    }
  }

  check::ReceiverTest& Test() { return test_; }
  // Turns on which the test was ticked without new bytes.
  int ClockTicks() const { return clockTicks_; }
  // The receiver's line carries nothing (unplugged), from the start or
  // once its first fix after a reset has gone out.
  void Mute() { mute_ = true; }
  void MuteAfterFix() { muteAfterFix_ = true; }
  const std::vector<Note>& Notes() const { return notes_; }
  // A loaded host: the test is looked at only every so many turns, what
  // came meanwhile read at once.
  void WakeEvery(int turns) { wakeEvery_ = turns; }
  // What the test reads and the resets sent, recorded as fixora-check does.
  void RecordTo(source::Recorder& rec, StartKind reset) {
    rec_ = &rec;
    reset_ = reset;
    rec.Event("start", now_ - kStep, 0);  // a moment before the first reset, as a live run's
  }

 private:
  void Transmit() {
    if (mute_) {
      rx_.Output().clear();
      return;
    }
    credit_ += 1920.0 * kStep;
    const std::size_t n = std::min(static_cast<std::size_t>(credit_), rx_.Output().size());
    credit_ -= static_cast<double>(n);
    if (rx_.Output().empty()) credit_ = 0;
    for (std::size_t i = 0; i < n; ++i) wire_.push_back({now_ + kWire, rx_.Output()[i]});
    const std::string note = rx_.Sent(n, now_);
    double seconds;
    char kind[8];
    if (!note.empty() && std::sscanf(note.c_str(), "fix after %lf s, %7s", &seconds, kind) == 2) {
      notes_.push_back({seconds, kind});
      mute_ = mute_ || (muteAfterFix_ && resetSent_);
    }
  }

  bool Deliver() {
    std::string chunk;
    while (!wire_.empty() && wire_.front().at <= now_ + 1e-9) {
      chunk += wire_.front().byte;
      wire_.pop_front();
    }
    if (!chunk.empty()) {
      if (rec_) rec_->Add(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), now_, 0);
      test_.Bytes(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), now_);
    }
    return !chunk.empty();
  }

  struct OnWire {
    double at;
    char byte;
  };
  sim::Receiver rx_;
  check::ReceiverTest test_;
  bool onlyWhenDue_;
  bool mute_ = false;
  bool muteAfterFix_ = false;
  bool resetSent_ = false;
  int clockTicks_ = 0;
  int wakeEvery_ = 1, turn_ = 0;
  source::Recorder* rec_ = nullptr;
  StartKind reset_ = StartKind::Cold;
  double now_ = kStart;
  double nextEpoch_ = kStart + 1;
  double credit_ = 0;
  std::deque<OnWire> wire_;
  std::vector<Note> notes_;
};

sim::ReceiverConfig Receiver(sim::CommandSet set, double acquire, uint64_t seed = 5) {
  sim::ReceiverConfig c;
  c.set = set;
  c.baud = 19200;
  c.seed = seed;
  c.acquireFactor = acquire;
  return c;
}

check::Plan Cycles(CommandSet set, StartKind kind, int cycles, double timeout) {
  check::Plan p;
  p.baud = 19200;
  p.set = set;
  p.ttff.start = kind;
  p.ttff.cycles = cycles;
  p.ttff.timeoutSeconds = timeout;
  return p;
}

TEST(CheckReceiver, EachCycleEndsAtTheFirstFixSentenceAfterItsReset) {
  struct Case {
    sim::CommandSet simSet;
    CommandSet set;
    StartKind kind;
    const char* name;  // the simulator's note: a full cold start is a cold one
  } cases[] = {
      {sim::CommandSet::Sirf, CommandSet::Sirf, StartKind::Cold, "cold"},
      {sim::CommandSet::Nemerix, CommandSet::Nemerix, StartKind::Warm, "warm"},
      {sim::CommandSet::Binary, CommandSet::Binary, StartKind::Hot, "hot"},
      {sim::CommandSet::Ubx, CommandSet::Ubx, StartKind::Cold, "cold"},
      {sim::CommandSet::Ubx, CommandSet::Ubx, StartKind::Warm, "warm"},
      {sim::CommandSet::Ubx, CommandSet::Ubx, StartKind::Hot, "hot"},
      {sim::CommandSet::Mtk, CommandSet::Mtk, StartKind::Cold, "cold"},
      {sim::CommandSet::Mtk, CommandSet::Mtk, StartKind::Warm, "warm"},
      {sim::CommandSet::Mtk, CommandSet::Mtk, StartKind::Hot, "hot"},
      {sim::CommandSet::Mtk, CommandSet::Mtk, StartKind::FullCold, "cold"},
      {sim::CommandSet::Casic, CommandSet::Casic, StartKind::Cold, "cold"},
      {sim::CommandSet::Casic, CommandSet::Casic, StartKind::Warm, "warm"},
      {sim::CommandSet::Casic, CommandSet::Casic, StartKind::Hot, "hot"},
      {sim::CommandSet::Casic, CommandSet::Casic, StartKind::FullCold, "cold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CommandSetName(c.set)) + " " + StartKindName(c.kind));
    Bench bench(Receiver(c.simSet, 0.1), Cycles(c.set, c.kind, 4, 30));
    bench.Run(60);
    ASSERT_EQ(bench.Test().phase(), check::ReceiverTest::Phase::Done) << c.name;
    const measure::ReceiverReport report = bench.Test().Report();
    ASSERT_EQ(report.cycles.size(), 4u);
    // Power-on may have fixed before the first reset; the cycles' notes are the last four.
    std::vector<Note> notes = bench.Notes();
    ASSERT_GE(notes.size(), 4u);
    notes.erase(notes.begin(), notes.end() - 4);
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE("cycle " + std::to_string(i + 1));
      EXPECT_EQ(notes[i].kind, c.name);
      ASSERT_TRUE(report.cycles[i].fixed);
      // The reset reaches the receiver at once, the fix comes kWire late;
      // the note rounds to 10 ms.
      EXPECT_NEAR(report.cycles[i].seconds, notes[i].seconds + kWire, 0.006)
          << "sentences sent before the reset do not count";
      // Taken at the end of the fix's epoch, whose signals come after the fix sentence.
      EXPECT_GE(report.cycles[i].satsUsed, 4);
      EXPECT_GT(report.cycles[i].cn0Top4, 12);
    }
  }
}

TEST(CheckReceiver, AResetTheReceiverIgnoresFailsItsCycle) {
  // The receiver fixes at once and keeps its fix; only a reset of its own
  // set makes it start again.
  struct Case {
    sim::CommandSet receiver;
    bool ignored;
  } cases[] = {{sim::CommandSet::Nemerix, true}, {sim::CommandSet::Sirf, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ignored ? "another set" : "its own set");
    Bench bench(Receiver(c.receiver, 0), Cycles(CommandSet::Sirf, StartKind::Cold, 3, 20));
    bench.Run(60);
    ASSERT_EQ(bench.Test().phase(), check::ReceiverTest::Phase::Done);
    const std::vector<measure::TtffCycle> cycles = bench.Test().Report().cycles;
    ASSERT_EQ(cycles.size(), 3u);
    for (const measure::TtffCycle& cycle : cycles) {
      EXPECT_EQ(cycle.resetIgnored, c.ignored) << "cycle " << cycle.number;
      EXPECT_EQ(cycle.fixed, !c.ignored) << "cycle " << cycle.number;
      // Five epochs ended with the old fix; or the fix comes after the
      // restart's epoch without one.
      if (c.ignored) {
        EXPECT_GT(cycle.seconds, 4.0);
        EXPECT_LT(cycle.seconds, 6.2);
      } else {
        EXPECT_GT(cycle.seconds, 1.0);
        EXPECT_LT(cycle.seconds, 2.2);
      }
    }
    const std::vector<std::string> events = bench.Test().TakeEvents();
    const std::string first = events.empty() ? "" : events[0];
    EXPECT_EQ(first.find("cycle 1/3: reset ignored") == 0, c.ignored) << first;
  }
}

TEST(CheckReceiver, ACycleWithoutFixTimesOutAndTheNextOneStillRuns) {
  // A cold start takes at least 26 s: both cycles wait their 5 s in vain.
  Bench bench(Receiver(sim::CommandSet::Sirf, 1.0), Cycles(CommandSet::Sirf, StartKind::Cold, 2, 5));
  bench.Run(30);
  ASSERT_EQ(bench.Test().phase(), check::ReceiverTest::Phase::Done);
  const auto cycles = bench.Test().Report().cycles;
  ASSERT_EQ(cycles.size(), 2u);
  for (const auto& c : cycles) {
    EXPECT_FALSE(c.fixed);
    EXPECT_NEAR(c.seconds, 5.0, 0.01);
  }
  const std::vector<std::string> events = bench.Test().TakeEvents();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "cycle 1/2: no 3D fix within 5 s");
}

TEST(CheckReceiver, StandingStillAfterTheCyclesMeasuresEveryEpoch) {
  sim::ReceiverConfig config = Receiver(sim::CommandSet::Sirf, 0.05);
  config.motion.still = sim::Motion::Point{46.5197, 6.6323, 372.0};
  check::Plan plan = Cycles(CommandSet::Sirf, StartKind::Hot, 1, 10);
  plan.staticSeconds = 20;
  plan.reference = measure::Geodetic{46.5197, 6.6323, 372.0};
  Bench bench(config, plan);
  bench.Run(40);
  ASSERT_EQ(bench.Test().phase(), check::ReceiverTest::Phase::Done);
  const measure::ReceiverReport report = bench.Test().Report();
  ASSERT_EQ(report.cycles.size(), 1u);
  const measure::FixStatisticsResult& s = report.statistics;
  EXPECT_NEAR(static_cast<double>(s.epochs), 20, 1) << "one per second";
  EXPECT_DOUBLE_EQ(s.availabilityPercent, 100.0);
  EXPECT_TRUE(s.position.againstReference);
  EXPECT_LT(s.position.cep95, 0.5) << "no noise: only the sentences' rounding";
  EXPECT_GE(s.satsUsed.min, 8);
  EXPECT_GT(s.cn0Top4.median, 20);
  EXPECT_FALSE(report.cn0Tracks.empty());
  EXPECT_EQ(report.health.rejected, 0u);
  EXPECT_GT(report.health.lines, 100u);
}

TEST(CheckReceiver, APortThatFailsEndsTheTestWithItsReason) {
  check::Plan plan = Cycles(CommandSet::Sirf, StartKind::Cold, 1, 10);
  check::ReceiverTest test(plan, 0);
  EXPECT_NE(test.ResetDue(), nullptr);
  test.Fail("the port failed: Input/output error");
  EXPECT_EQ(test.phase(), check::ReceiverTest::Phase::Done);
  EXPECT_EQ(test.ResetDue(), nullptr);
  EXPECT_EQ(test.Report().error, "the port failed: Input/output error");
  EXPECT_EQ(test.Progress(1), "failed: the port failed: Input/output error");
}

// The test's clock needs no turns of its own: ticked only when bytes come
// or when NextTick says, every scenario ends as when ticked at every turn
// (cycles, their times, the static session's figures, the events).
TEST(CheckReceiver, TickedOnlyWhenDueTheSameAsAtEveryTurn) {
  sim::ReceiverConfig still = Receiver(sim::CommandSet::Sirf, 0.05);
  still.motion.still = sim::Motion::Point{46.5197, 6.6323, 372.0};
  check::Plan withStatic = Cycles(CommandSet::Sirf, StartKind::Hot, 1, 10);
  withStatic.staticSeconds = 20;
  check::Plan onlyStatic = Cycles(CommandSet::Sirf, StartKind::Hot, 0, 10);
  onlyStatic.staticSeconds = 7.3;
  check::Plan silent = Cycles(CommandSet::Sirf, StartKind::Cold, 1, 10);
  check::Plan hot = Cycles(CommandSet::Sirf, StartKind::Hot, 2, 5);
  const struct {
    const char* name;
    sim::ReceiverConfig receiver;
    check::Plan plan;
    double seconds;
  } cases[] = {
      {"cold cycles with fixes", Receiver(sim::CommandSet::Sirf, 0.1), Cycles(CommandSet::Sirf, StartKind::Cold, 3, 30), 60},
      {"reset ignored", Receiver(sim::CommandSet::Nemerix, 0), Cycles(CommandSet::Sirf, StartKind::Cold, 3, 20), 60},
      {"time-outs", Receiver(sim::CommandSet::Sirf, 1.0), Cycles(CommandSet::Sirf, StartKind::Cold, 2, 5), 30},
      {"a cycle, then standing still", still, withStatic, 40},
      {"standing still only", still, onlyStatic, 20},
      {"a receiver that never sends", Receiver(sim::CommandSet::Sirf, 0.1), silent, 20},
      {"standing still, nothing comes", still, onlyStatic, 20},
      {"silent once fixed", Receiver(sim::CommandSet::Sirf, 0.1), hot, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    Bench everyTurn(c.receiver, c.plan), whenDue(c.receiver, c.plan, true);
    for (Bench* bench : {&everyTurn, &whenDue}) {
      if (name == "a receiver that never sends" || name == "standing still, nothing comes") bench->Mute();
      if (name == "silent once fixed") bench->MuteAfterFix();
    }
    everyTurn.Run(c.seconds);
    whenDue.Run(c.seconds);
    ASSERT_EQ(everyTurn.Test().phase(), check::ReceiverTest::Phase::Done);
    ASSERT_EQ(whenDue.Test().phase(), check::ReceiverTest::Phase::Done);
    // The clock alone woke it only when something was due (the time-outs,
    // the ends of the fix epochs and of the static session, the resets).
    EXPECT_LE(whenDue.ClockTicks(), 4 * (c.plan.ttff.cycles + 1)) << everyTurn.ClockTicks();
    const measure::ReceiverReport a = everyTurn.Test().Report(), b = whenDue.Test().Report();
    ASSERT_EQ(a.cycles.size(), b.cycles.size());
    for (std::size_t i = 0; i < a.cycles.size(); ++i) {
      SCOPED_TRACE("cycle " + std::to_string(i + 1));
      EXPECT_EQ(a.cycles[i].resetAt, b.cycles[i].resetAt);
      EXPECT_EQ(a.cycles[i].fixed, b.cycles[i].fixed);
      EXPECT_EQ(a.cycles[i].resetIgnored, b.cycles[i].resetIgnored);
      EXPECT_EQ(a.cycles[i].seconds, b.cycles[i].seconds);
      EXPECT_EQ(a.cycles[i].satsUsed, b.cycles[i].satsUsed);
      EXPECT_EQ(a.cycles[i].cn0Top4, b.cycles[i].cn0Top4);
    }
    EXPECT_EQ(a.statistics.epochs, b.statistics.epochs);
    EXPECT_EQ(a.statistics.fixes3d, b.statistics.fixes3d);
    EXPECT_EQ(a.statistics.seconds, b.statistics.seconds);
    EXPECT_EQ(a.health.lines, b.health.lines);
    EXPECT_EQ(everyTurn.Test().TakeEvents(), whenDue.Test().TakeEvents());
  }
}

// The test as a recording's playback drives it (fixora-check's way).
class Replayed : public source::RecordedTest {
 public:
  explicit Replayed(check::ReceiverTest& test) : test_(test) {}
  void Bytes(const uint8_t* bytes, std::size_t count, double now) override { test_.Bytes(bytes, count, now); }
  void Tick(double now) override { test_.Tick(now); }
  double NextTick(double now) const override { return test_.NextTick(now); }
  std::string ResetDue() const override { return test_.ResetDue() ? "cold" : ""; }
  void ResetSent(double now) override { test_.ResetSent(now); }

 private:
  check::ReceiverTest& test_;
};

// A host that wakes late reads bytes, and looks at its clock, after the
// ends of fix epochs, time-outs and the static session: the recording of
// such a run played back measures what the run measured.
TEST(CheckReceiver, ALateHostMeasuresWhatItsRecordingPlaysBack) {
  sim::ReceiverConfig still = Receiver(sim::CommandSet::Sirf, 0.1);
  still.motion.still = sim::Motion::Point{46.5197, 6.6323, 372.0};
  check::Plan plan = Cycles(CommandSet::Sirf, StartKind::Cold, 2, 30);
  plan.staticSeconds = 3;
  for (const int wakeEvery : {1, 7, 23, 61, 150, 333}) {
    SCOPED_TRACE(std::to_string(wakeEvery) + " turns to wake");
    testkit::TempDir dir;
    const std::string path = dir.File("late.raw");
    Bench live(still, plan);
    live.WakeEvery(wakeEvery);
    {
      source::Recorder rec;
      ASSERT_TRUE(rec.Start(path, "COM4"));
      live.RecordTo(rec, StartKind::Cold);
      live.Run(90);
    }
    ASSERT_EQ(live.Test().phase(), check::ReceiverTest::Phase::Done);

    source::RecordingReader reader;
    std::string why;
    ASSERT_TRUE(reader.Open(path, 19200, why)) << why;
    source::RecordedRun run(reader);
    const double start = run.Start();
    check::ReceiverTest played(plan, start);
    Replayed driven(played);
    while (played.phase() != check::ReceiverTest::Phase::Done) ASSERT_TRUE(run.Step(driven, why)) << why;

    const measure::ReceiverReport a = live.Test().Report(), b = played.Report();
    ASSERT_EQ(a.cycles.size(), 2u);
    ASSERT_EQ(b.cycles.size(), a.cycles.size());
    for (std::size_t i = 0; i < a.cycles.size(); ++i) {
      EXPECT_EQ(a.cycles[i].fixed, b.cycles[i].fixed) << i;
      EXPECT_EQ(a.cycles[i].seconds, b.cycles[i].seconds) << i;
      EXPECT_EQ(a.cycles[i].satsUsed, b.cycles[i].satsUsed) << i;
    }
    EXPECT_GT(a.statistics.epochs, 0);
    EXPECT_EQ(a.statistics.epochs, b.statistics.epochs);
    EXPECT_EQ(a.statistics.fixes3d, b.statistics.fixes3d);
    EXPECT_EQ(a.statistics.seconds, b.statistics.seconds);
    EXPECT_EQ(live.Test().TakeEvents(), played.TakeEvents());
  }
}

}  // namespace
