// RTK measurements through the receiver session: timed GGA (quality 1, 5,
// 4) or NAV-PVT (carrier solution) bytes, corrections said to have gone
// out at a known time; and the figures as the reports and criteria give them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "TestKit.h"
#include "measure/Report.h"
#include "session/ReceiverSession.h"
#include "sim/SimBinary.h"

namespace {

// A GGA of second s at the given quality, lat/lon offset east and north by
// metres from 48.1 N 11.5 E.
std::string Gga(int s, int quality, double eastM = 0, double northM = 0) {
  const double lat = 48.1 + northM / 111'200.0;
  const double lon = 11.5 + eastM / (111'200.0 * std::cos(48.1 * M_PI / 180));
  char body[128];
  std::snprintf(body, sizeof body, "GPGGA,12%02d%02d.00,%02d%09.6f,N,%03d%09.6f,E,%d,12,0.8,500.0,M,47.0,M,,",
                s / 60, s % 60, static_cast<int>(lat), (lat - static_cast<int>(lat)) * 60,
                static_cast<int>(lon), (lon - static_cast<int>(lon)) * 60, quality);
  return testkit::Sentence(body);
}

void Feed(session::ReceiverSession& s, const std::string& bytes, double now) {
  s.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now);
}

TEST(Rtk, TimesAndSharesFromTheStartOfTheCorrections) {
  session::ReceiverSession session;
  // Fixed corners of a 2 m square about its centre: every fixed position
  // lies sqrt(2) m from their mean.
  const double corner[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  for (int s = 0; s < 30; ++s) {
    const double t = 100 + s + 0.3;  // each epoch's GGA arrives 0.3 s into its second
    if (s >= 10) session.CorrectionsSent(500, 100 + s + 0.05);
    const int quality = s < 13 ? 1 : s < 16 ? 5 : 4;
    Feed(session, Gga(s, quality, corner[s % 4][0], corner[s % 4][1]), t);
  }
  const measure::RtkResult r = session.rtk().Result();
  EXPECT_TRUE(r.corrections);
  EXPECT_EQ(r.bytes, 20u * 500);
  EXPECT_NEAR(r.timeToFloat, 113.3 - 110.05, 1e-9);
  EXPECT_NEAR(r.timeToFixed, 116.3 - 110.05, 1e-9);
  EXPECT_NEAR(session.rtk().CorrectionAge(130), 130 - 129.05, 1e-9);
  // Ended epochs that began after the corrections' start: those of 10 (its
  // GGA came 0.25 s after it) to 28; the epoch of 29 is still under way.
  EXPECT_EQ(r.epochs, 19u);
  EXPECT_EQ(r.floatEpochs, 3u);
  EXPECT_EQ(r.fixedEpochs, 13u);
  EXPECT_NEAR(r.fixedPercent, 100.0 * 13 / 19, 1e-9);
  ASSERT_EQ(r.fixedPositions, 13u);
  // Thirteen corners are not balanced, so the mean moves a little.
  EXPECT_NEAR(r.cep50, std::sqrt(2.0), 0.2);
  EXPECT_NEAR(r.cep95, std::sqrt(2.0), 0.3);
  EXPECT_GE(r.cep95, r.cep50);
}

TEST(Rtk, NothingWithoutCorrectionsAndFixesBeforeThemDoNotCount) {
  session::ReceiverSession quiet;
  for (int s = 0; s < 10; ++s) Feed(quiet, Gga(s, 4), 100 + s);
  EXPECT_FALSE(quiet.rtk().Result().corrections);
  EXPECT_EQ(quiet.rtk().Result().timeToFixed, -1);
  EXPECT_EQ(quiet.rtk().Result().epochs, 0u);
  EXPECT_EQ(quiet.rtk().CorrectionAge(200), -1);

  // Already fixed (from an earlier feed) when these corrections begin: the
  // time counts to the first fixed report after their start.
  session::ReceiverSession fixed;
  for (int s = 0; s < 5; ++s) Feed(fixed, Gga(s, 4), 100 + s);
  fixed.CorrectionsSent(10, 104.5);
  Feed(fixed, Gga(5, 4), 105.2);
  EXPECT_NEAR(fixed.rtk().Result().timeToFixed, 0.7, 1e-9);
  // Open Port starts the measurement again.
  fixed.NewSession();
  EXPECT_FALSE(fixed.rtk().Result().corrections);
}

TEST(Rtk, NavPvtCarrierSolution) {
  session::ReceiverSession session;
  session.CorrectionsSent(100, 99.5);
  for (int s = 0; s < 8; ++s) {
    sim::EpochState e;
    e.utcSeconds = 1152532800 + s;
    e.fix = true;
    e.latDeg = 48.1;
    e.lonDeg = 11.5;
    e.altitudeM = 500;
    e.rtk = s < 3 ? 0 : s < 5 ? 1 : 2;
    Feed(session, sim::UbxNavPvtFrame(e), 100 + s);
  }
  const measure::RtkResult r = session.rtk().Result();
  EXPECT_NEAR(r.timeToFloat, 103 - 99.5, 1e-9);
  EXPECT_NEAR(r.timeToFixed, 105 - 99.5, 1e-9);
  EXPECT_EQ(session.rtk().LastMode(), measure::RtkMode::Fixed);
}

TEST(Rtk, CriteriaJudgeTheFiguresOrFailWithoutThem) {
  measure::Criteria criteria;
  criteria.maxRtkFixTime = 30;
  criteria.minRtkFixed = 90;
  measure::ReceiverReport receiver;
  receiver.corrections = "ntrip://127.0.0.1:2101/MNT";
  receiver.rtk.corrections = true;
  receiver.rtk.timeToFixed = 12.5;
  receiver.rtk.epochs = 100;
  receiver.rtk.fixedEpochs = 85;
  receiver.rtk.fixedPercent = 85;
  std::vector<measure::CriterionResult> results = measure::Evaluate(criteria, receiver);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].passed);
  EXPECT_EQ(results[0].message, "time to RTK fixed 12.50 s <= 30 s");
  EXPECT_FALSE(results[1].passed);
  EXPECT_EQ(results[1].message, "RTK fixed 85.0 % < 90 %");
  // A receiver that never got fixed, or no corrections at all: fails, said so.
  receiver.rtk = {};
  results = measure::Evaluate(criteria, receiver);
  EXPECT_FALSE(results[0].passed);
  EXPECT_EQ(results[0].message, "no time to RTK fixed measured");
  EXPECT_FALSE(results[1].passed);
}

}  // namespace
