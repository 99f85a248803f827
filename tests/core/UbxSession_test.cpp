// A receiver that sends UBX through the receiver session: epochs from the
// navigation messages' time of week, counted once beside NMEA; the
// measurements (health, statistics, TTFF) on UBX fixes; NMEA back in charge
// when UBX stops.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "TestKit.h"
#include "UbxTestFrames.h"
#include "session/ReceiverSession.h"
#include "ubx/UbxDecode.h"

namespace {

const std::string kUbxDir = std::string(FIXORA_TEST_DATA) + "/corpus-ubx/";

// A navigation message read here (NAV-RELPOSNED, NAV-CLOCK ... are not)
// and its time of week.
bool Navigation(const std::string& frame, uint32_t* iTow = nullptr) {
  ubx::Message m;
  const bool nav = ubx::Decode({frame::Protocol::Ubx, reinterpret_cast<const uint8_t*>(frame.data()), frame.size()}, m) &&
                   m.HasTimeOfWeek();
  if (nav && iTow) *iTow = m.TimeOfWeek();
  return nav;
}

void Feed(session::ReceiverSession& s, const std::string& bytes, double now) {
  s.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now);
}

// Each frame at the receiver's own time (s since the first navigation
// message), as a port would deliver them.
void FeedTimed(session::ReceiverSession& s, const std::vector<std::string>& frames) {
  double now = 0;
  uint32_t first = 0;
  bool started = false;
  for (const std::string& f : frames) {
    uint32_t iTow;
    if (Navigation(f, &iTow)) {
      if (!started) first = iTow, started = true;
      now = (iTow - first) / 1000.0 + 0.1;
    }
    Feed(s, f, now);
  }
}

std::set<uint32_t> TimesOfWeek(const std::vector<std::string>& frames) {
  std::set<uint32_t> times;
  for (const std::string& f : frames) {
    uint32_t iTow;
    if (Navigation(f, &iTow)) times.insert(iTow);
  }
  return times;
}

TEST(UbxSession, UbxOnlyReceiverHasEpochsHealthAndStatistics) {
  const auto frames = testkit::UbxFramesOf(kUbxDir + "ublox-neo-m8p.log");
  const std::size_t epochs = TimesOfWeek(frames).size();
  ASSERT_EQ(epochs, 59u);  // at 4 Hz
  static session::ReceiverSession s;
  s.NewSession();
  measure::TtffOptions noCycles;
  noCycles.cycles = 0;
  s.StartTest(noCycles, 0.0);
  FeedTimed(s, frames);
  EXPECT_TRUE(s.UbxEpochs());
  const measure::LinkHealthSnapshot h = s.health().Snapshot();
  EXPECT_EQ(h.epochs, epochs);
  EXPECT_EQ(h.epochsMissed, 0u);
  EXPECT_DOUBLE_EQ(h.epochRateHz, 4.0);
  EXPECT_EQ(h.binaryFrames, frames.size());
  // The first (seen in part) and the last (under way) are not counted.
  const measure::FixStatisticsResult r = s.statistics().Result();
  EXPECT_EQ(r.epochs, epochs - 2);
  EXPECT_EQ(r.fixes3d, epochs - 2);
  EXPECT_NEAR(r.position.mean.lat, 50.1350727, 1e-5);
  EXPECT_GT(r.cn0Top4.count, 0u);
  EXPECT_EQ(s.view().CurrentFix().mode, 3);
}

// A receiver sending NMEA and UBX: the epochs before its first UBX message
// are the sentences', every one after is a time of week's, none twice.
TEST(UbxSession, MixedReceiverCountsEachEpochOnce) {
  const std::string capture = testkit::ReadFile(std::string(FIXORA_CORPUS_DIR) + "/ublox-zed-f9r.log");
  const auto frames = testkit::UbxFramesOf(std::string(FIXORA_CORPUS_DIR) + "/ublox-zed-f9r.log");
  const std::size_t firstFrame = capture.find(frames.at(0));
  ASSERT_NE(firstFrame, std::string::npos);
  static session::ReceiverSession s;
  s.NewSession();
  Feed(s, capture.substr(0, firstFrame), -1);
  const uint64_t before = s.health().Snapshot().epochs;
  EXPECT_FALSE(s.UbxEpochs());
  Feed(s, capture.substr(firstFrame), -1);
  EXPECT_TRUE(s.UbxEpochs());
  EXPECT_EQ(s.health().Snapshot().epochs, before + TimesOfWeek(frames).size());
  EXPECT_EQ(s.health().Snapshot().epochsMissed, 0u);
  // NAV-PVT's fix stands: RTK float, the receiver's own accuracy, heights.
  const gnss::Fix& fix = s.view().CurrentFix();
  EXPECT_EQ(fix.quality, gnss::Quality::RtkFloat);
  EXPECT_NEAR(fix.altMSL, 256.403, 1e-9);
  EXPECT_NEAR(fix.altHAE, 303.638, 1e-9);
  EXPECT_NEAR(fix.geoidSep, 303.638 - 256.403, 1e-9);
  EXPECT_FALSE(std::isnan(fix.hAcc) || std::isnan(fix.vAcc) || std::isnan(fix.sAcc));
  // Signals from NAV-SIG, named as NMEA's signal IDs name them.
  bool galileoTwoBands = false;
  for (const gnss::Satellite& sat : s.view().Satellites()) {
    if (sat.id.system != gnss::System::Galileo) continue;
    std::set<std::string> names;
    for (const gnss::Signal& g : sat.Signals()) names.insert(gnss::SignalName(sat.id.system, g.id));
    galileoTwoBands |= names.contains("E1-BC") && names.contains("E5b");
  }
  EXPECT_TRUE(galileoTwoBands);
}

// GGA and RMC of a 3D fix at time hhmmss and latitude 48 deg + minutes.
std::string NmeaEpoch(const char* time, const char* minutes) {
  return testkit::Sentence(std::string("GPGGA,") + time + ",48" + minutes + ",N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
         testkit::Sentence(std::string("GPRMC,") + time + ",A,48" + minutes + ",N,01131.000,E,0.0,0.0,240522,,,A");
}

TEST(UbxSession, SentencesTakeOverWhenUbxStops) {
  const auto frames = testkit::UbxFramesOf(kUbxDir + "ublox-f9p-rtcm.log");
  static session::ReceiverSession s;
  s.NewSession();
  FeedTimed(s, frames);
  ASSERT_TRUE(s.view().BinaryFix());
  const double ubxLat = s.view().CurrentFix().lat;
  EXPECT_NEAR(ubxLat, 44.0688113, 1e-9);
  const uint64_t epochs = s.health().Snapshot().epochs;
  // While UBX may still come, the sentences neither make epochs nor the fix.
  const char* times[] = {"234043.00", "234044.00", "234045.00", "234046.00", "234047.00"};
  for (int k = 0; k < 3; ++k) Feed(s, NmeaEpoch(times[k], "07.038"), 3.0 + k);
  EXPECT_TRUE(s.UbxEpochs());
  EXPECT_EQ(s.health().Snapshot().epochs, epochs);
  EXPECT_EQ(s.view().CurrentFix().lat, ubxLat);
  // The fourth time without UBX: the sentences again, from a new sequence.
  for (int k = 3; k < 5; ++k) Feed(s, NmeaEpoch(times[k], "07.038"), 3.0 + k);
  EXPECT_FALSE(s.UbxEpochs());
  EXPECT_FALSE(s.view().BinaryFix());
  EXPECT_EQ(s.health().Snapshot().epochs, epochs + 2);
  EXPECT_EQ(s.health().Snapshot().epochsMissed, 0u);
  EXPECT_NEAR(s.view().CurrentFix().lat, 48 + 7.038 / 60, 1e-9);
  // What only UBX said goes with it.
  EXPECT_TRUE(std::isnan(s.view().CurrentFix().hAcc));
  EXPECT_TRUE(std::isnan(s.view().CurrentFix().altHAE));
}

// NAV-PVT of a real frame at time of week iTow with its fix type and flags.
std::string Pvt(const std::string& real, uint32_t iTow, uint8_t fixType, uint8_t flags) {
  std::string p = real;
  p.replace(0, 4, testkit::Le<uint32_t>(iTow));
  p[20] = static_cast<char>(fixType);
  p[21] = static_cast<char>(flags);
  return testkit::UbxFrame(0x01, 0x07, p);
}

// A TTFF cycle on a UBX-only receiver: NAV-PVT's fix type and gnssFixOK
// make the fix report, its epoch's satellites come from NAV-SAT.
TEST(UbxSession, TtffCycleEndsAtNavPvtsFirstFix) {
  const auto frames = testkit::UbxFramesOf(kUbxDir + "ublox-f9p-rtcm.log");
  const std::string pvt = testkit::LastPayload(frames, 0x01, 0x07);
  const std::string sat = testkit::LastPayload(frames, 0x01, 0x35);
  static session::ReceiverSession s;
  s.NewSession();
  measure::TtffOptions options;
  options.cycles = 1;
  options.timeoutSeconds = 60;
  s.StartTest(options, 0.0);
  ASSERT_TRUE(s.ResetDue());
  s.ResetSent(0.5);
  const uint32_t week = 258060000;
  struct Epoch {
    double at;
    uint8_t fixType, flags;
  };
  // No fix, a 2D fix the receiver does not vouch for, a 2D fix, then 3D.
  const Epoch epochs[] = {{1.2, 0, 0x00}, {2.2, 2, 0x00}, {3.2, 2, 0x01}, {4.2, 3, 0x01}, {5.2, 3, 0x01}, {6.2, 3, 0x01}};
  for (int k = 0; k < 6; ++k) {
    Feed(s, Pvt(pvt, week + 1000 * k, epochs[k].fixType, epochs[k].flags), epochs[k].at);
    Feed(s, testkit::UbxFrame(0x01, 0x35, testkit::Le<uint32_t>(week + 1000 * k) + sat.substr(4)), epochs[k].at);
    s.Tick(epochs[k].at);
  }
  ASSERT_EQ(s.SettledCycles(), 1u);
  const measure::TtffCycle& c = s.cycles().at(0);
  EXPECT_TRUE(c.fixed);
  EXPECT_DOUBLE_EQ(c.seconds, 4.2 - 0.5);
  EXPECT_EQ(c.satsUsed, 30);
  EXPECT_GT(c.cn0Top4, 40);
}

// Dead reckoning (fix type 1) and a time-only fix (5) are estimates even
// when the receiver vouches for them: they never end a cycle, and a
// receiver that gives nothing else times out without a first fix.
TEST(UbxSession, EstimatedNavPvtFixesNeverEndACycle) {
  const auto frames = testkit::UbxFramesOf(kUbxDir + "ublox-f9p-rtcm.log");
  const std::string pvt = testkit::LastPayload(frames, 0x01, 0x07);
  const std::string sat = testkit::LastPayload(frames, 0x01, 0x35);
  struct Case {
    std::vector<uint8_t> fixTypes;  // one epoch a second from 1.2 s, all vouched for
    bool fixed;
    double seconds;
  };
  const Case cases[] = {
      {{1, 5, 1, 3, 3, 3}, true, 4.2 - 0.5},
      {{1, 5, 1, 5, 1, 5}, false, 0},
  };
  for (const Case& k : cases) {
    static session::ReceiverSession s;
    s.NewSession();
    measure::TtffOptions options;
    options.cycles = 1;
    options.timeoutSeconds = 10;
    options.fix = measure::FixKind::TwoD;  // a dead-reckoned fix is 2D
    s.StartTest(options, 0.0);
    ASSERT_TRUE(s.ResetDue());
    s.ResetSent(0.5);
    const uint32_t week = 258060000;
    for (std::size_t e = 0; e < k.fixTypes.size(); ++e) {
      const double at = 1.2 + static_cast<double>(e);
      const uint32_t iTow = week + 1000 * static_cast<uint32_t>(e);
      Feed(s, Pvt(pvt, iTow, k.fixTypes[e], 0x01), at);
      Feed(s, testkit::UbxFrame(0x01, 0x35, testkit::Le<uint32_t>(iTow) + sat.substr(4)), at);
      s.Tick(at);
    }
    s.Tick(20.0);
    ASSERT_EQ(s.SettledCycles(), 1u);
    const measure::TtffCycle& c = s.cycles().at(0);
    EXPECT_EQ(c.fixed, k.fixed);
    if (k.fixed) {
      EXPECT_DOUBLE_EQ(c.seconds, k.seconds);
    }
  }
}

}  // namespace

namespace {

gnss::FixReport Position(double lat) {
  gnss::FixReport r;
  r.lat = lat;
  r.lon = 11.5;
  r.altMSL = 545.4;
  return r;
}

gnss::FixReport Validity(bool valid) {
  gnss::FixReport r;
  r.valid = valid ? 1 : 0;
  r.mode = valid ? 3 : 1;
  r.quality = valid ? gnss::Quality::GPS : gnss::Quality::NoFix;
  return r;
}

// The reports of an epoch in any order give one fix: a receiver without
// NAV-PVT sends NAV-POSLLH before NAV-STATUS, whose validity vouches for it.
TEST(UbxView, AnEpochsReportsInAnyOrderGiveOneFix) {
  struct Case {
    const char* what;
    std::vector<gnss::FixReport> reports;
    bool valid;
    double lat;  // NaN: none
  };
  const double none = gnss::kAbsent;
  const Case cases[] = {
      {"position, then validity", {Position(48.1), Validity(true)}, true, 48.1},
      {"validity, then position", {Validity(true), Position(48.1)}, true, 48.1},
      {"no fix, then a position", {Validity(false), Position(48.1)}, false, none},
      {"a position, then no fix", {Position(48.1), Validity(false)}, false, none},
      {"no fix after a fix", {Validity(true), Position(48.1), Validity(false)}, false, none},
      {"a fix without a position", {Validity(true)}, false, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gnss::GnssView view;
    view.EpochStarted(nmea::EpochMark{});
    for (const gnss::FixReport& r : c.reports) view.TakeFix(r);
    const gnss::Fix& fix = view.CurrentFix();
    EXPECT_EQ(fix.valid, c.valid);
    if (std::isnan(c.lat)) {
      EXPECT_TRUE(std::isnan(fix.lat));
      EXPECT_TRUE(std::isnan(fix.altMSL));
    } else {
      EXPECT_DOUBLE_EQ(fix.lat, c.lat);
      EXPECT_EQ(fix.mode, 3);
    }
  }
  // The next epoch's validity holds the last position until its own comes.
  gnss::GnssView view;
  view.EpochStarted(nmea::EpochMark{});
  view.TakeFix(Position(48.1));
  view.TakeFix(Validity(true));
  view.EpochStarted(nmea::EpochMark{});
  view.TakeFix(Validity(true));
  EXPECT_TRUE(view.CurrentFix().valid);
  EXPECT_DOUBLE_EQ(view.CurrentFix().lat, 48.1);
  view.TakeFix(Position(48.2));
  EXPECT_DOUBLE_EQ(view.CurrentFix().lat, 48.2);
}

}  // namespace

namespace {

// NAV-SOL flagged as a 3D fix whose earth-centred position is nowhere near
// the surface (the earth's centre; 100 km from it): no fix, no latitude of
// 180 degrees. A real one beside them reads as gpsd reads it.
TEST(UbxSession, EarthCentredFixNowhereNearTheSurfaceIsNoFix) {
  const auto frames = testkit::UbxFramesOf(kUbxDir + "navisys-gr701w.log");
  const std::string sol = testkit::LastPayload(frames, 0x01, 0x06);
  ASSERT_EQ(sol.size(), 52u);
  struct Case {
    int32_t x, y, z;  // cm
    bool valid;
  };
  const Case cases[] = {
      {0, 0, 0, false},
      {10'000'000, 0, 0, false},
      {-200171424, -392507149, 459654645, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    std::string p = sol;
    p.replace(12, 12, testkit::Le<int32_t>(c.x) + testkit::Le<int32_t>(c.y) + testkit::Le<int32_t>(c.z));
    static session::ReceiverSession s;
    s.NewSession();
    Feed(s, testkit::UbxFrame(0x01, 0x06, p), 1.0);
    const gnss::Fix& fix = s.view().CurrentFix();
    EXPECT_EQ(fix.valid, c.valid);
    if (c.valid) {
      EXPECT_NEAR(fix.lat, 46.404593741, 1e-7);
      EXPECT_NEAR(fix.lon, -117.020744967, 1e-7);
      EXPECT_EQ(fix.mode, 3);
    } else {
      EXPECT_TRUE(std::isnan(fix.lat));
    }
  }
}

}  // namespace
