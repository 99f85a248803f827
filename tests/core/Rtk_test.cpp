// RTK measurements through the receiver session: timed GGA (quality 1, 5,
// 4) or NAV-PVT (carrier solution) bytes, corrections said to have gone
// out at a known time; and the figures as the reports and criteria give them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

TEST(Rtk, NothingWithoutCorrections) {
  session::ReceiverSession quiet;
  for (int s = 0; s < 10; ++s) Feed(quiet, Gga(s, 4), 100 + s);
  EXPECT_FALSE(quiet.rtk().Result().corrections);
  EXPECT_EQ(quiet.rtk().Result().timeToFixed, -1);
  EXPECT_EQ(quiet.rtk().Result().timesAbsent, "");
  EXPECT_EQ(quiet.rtk().Result().epochs, 0u);
  EXPECT_EQ(quiet.rtk().CorrectionAge(200), -1);
  // Open Port starts the measurement again.
  quiet.CorrectionsSent(10, 110);
  quiet.NewSession();
  EXPECT_FALSE(quiet.rtk().Result().corrections);
}

// An RMC of second s with the mode indicator of a GGA quality (1 A, 5 F, 4 R).
std::string Rmc(int s, int quality) {
  const char mode = quality == 4 ? 'R' : quality == 5 ? 'F' : 'A';
  char body[128];
  std::snprintf(body, sizeof body, "GPRMC,12%02d%02d.00,A,4806.000000,N,01130.000000,E,0.0,0.0,160626,,,%c",
                s / 60, s % 60, mode);
  return testkit::Sentence(body);
}

// What the receiver said and when, and when the corrections began: a report
// counts only if its epoch's first bytes came after that; a receiver already
// in RTK then has no times at all.
struct Step {
  double at;
  char what;  // 'G' GGA, 'R' RMC of second s at quality q; 'C' corrections
  int s = 0, q = 0;
};
struct RtkCase {
  const char* name;
  std::vector<Step> steps;
  double toFloat, toFixed;
  const char* absent;
  uint64_t epochs, floatEpochs, fixedEpochs;
};

std::vector<Step> Single(int from, int to) {  // GGA quality 1, 0.3 s into each second
  std::vector<Step> steps;
  for (int s = from; s < to; ++s) steps.push_back({100 + s + 0.3, 'G', s, 1});
  return steps;
}

std::vector<Step> Then(std::vector<Step> steps, std::initializer_list<Step> more) {
  steps.insert(steps.end(), more);
  return steps;
}

TEST(Rtk, OnlyEpochsBegunAfterTheStartCountAndRtkBeforeItLeavesNoTime) {
  const char* fixedBefore = "already RTK fixed when the corrections started";
  const std::vector<RtkCase> cases = {
      {"the first epoch after the start", Then(Single(0, 5), {{104.5, 'C'}, {105.3, 'G', 5, 5}, {106.3, 'G', 6, 4}}),
       0.8, 1.8, "", 1, 1, 0},
      {"an epoch begun at the very time of the start is older",
       Then(Single(0, 5), {{105.3, 'C'}, {105.3, 'G', 5, 1}, {106.3, 'G', 6, 4}}), 1.0, 1.0, "", 0, 0, 0},
      {"so is a fixed report that comes with the first corrections",
       Then(Single(0, 5), {{105.3, 'C'}, {105.3, 'G', 5, 4}, {106.3, 'G', 6, 4}}), -1, -1, fixedBefore, 0, 0, 0},
      {"fixed in the epoch under way at the start",
       Then(Single(0, 5), {{105.1, 'R', 5, 1}, {105.2, 'C'}, {105.3, 'G', 5, 4}, {106.3, 'G', 6, 4}}), -1, -1,
       fixedBefore, 0, 0, 0},
      {"single in the epoch under way at the start",
       Then(Single(0, 5),
            {{105.1, 'R', 5, 1}, {105.2, 'C'}, {105.3, 'G', 5, 1}, {106.3, 'G', 6, 5}, {107.3, 'G', 7, 4}}),
       1.1, 2.1, "", 1, 1, 0},
      {"already fixed before the start, even after a drop to single",
       {{100.3, 'G', 0, 4}, {101.3, 'G', 1, 4}, {101.5, 'C'}, {102.3, 'G', 2, 4}, {103.3, 'G', 3, 1},
        {104.3, 'G', 4, 4}},
       -1, -1, fixedBefore, 2, 0, 1},
      {"already float before the start",
       {{100.3, 'G', 0, 5}, {101.3, 'G', 1, 5}, {101.5, 'C'}, {102.3, 'G', 2, 5}, {103.3, 'G', 3, 4}}, -1, -1,
       "already RTK float when the corrections started", 1, 1, 0},
      {"fixed long before, single at the start",
       {{100.3, 'G', 0, 4}, {101.3, 'G', 1, 1}, {101.5, 'C'}, {102.3, 'G', 2, 4}}, 0.8, 0.8, "", 0, 0, 0},
      {"fixed, float, single, fixed: the first counts",
       Then(Single(0, 3), {{102.5, 'C'}, {103.3, 'G', 3, 4}, {104.3, 'G', 4, 5}, {105.3, 'G', 5, 4},
                           {106.3, 'G', 6, 1}, {107.3, 'G', 7, 4}}),
       0.8, 0.8, "", 4, 1, 2},
  };
  for (const RtkCase& c : cases) {
    SCOPED_TRACE(c.name);
    session::ReceiverSession session;
    for (const Step& step : c.steps) {
      if (step.what == 'C') session.CorrectionsSent(100, step.at);
      else Feed(session, step.what == 'G' ? Gga(step.s, step.q) : Rmc(step.s, step.q), step.at);
    }
    const measure::RtkResult r = session.rtk().Result();
    EXPECT_NEAR(r.timeToFloat, c.toFloat, 1e-9);
    EXPECT_NEAR(r.timeToFixed, c.toFixed, 1e-9);
    EXPECT_EQ(r.timesAbsent, c.absent);
    EXPECT_EQ(session.rtk().TimesAbsent(), c.absent);
    EXPECT_EQ(r.epochs, c.epochs);
    EXPECT_EQ(r.floatEpochs, c.floatEpochs);
    EXPECT_EQ(r.fixedEpochs, c.fixedEpochs);
  }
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

TEST(Rtk, ReportsSayWhyTheTimeToFixedIsAbsent) {
  // A receiver already fixed when the corrections begin, fixed throughout.
  session::ReceiverSession session;
  for (int s = 0; s < 10; ++s) {
    if (s >= 2) session.CorrectionsSent(200, 100 + s + 0.5);
    Feed(session, Gga(s, 4), 100 + s + 0.3);
  }
  measure::Report report;
  report.tool = "fixora-check";
  report.criteria.maxRtkFixTime = 30;
  report.criteria.minRtkFixed = 90;
  measure::ReceiverReport receiver;
  receiver.name = "ttyUSB0";
  receiver.corrections = "ntrip://127.0.0.1:2101/MNT";
  receiver.rtk = session.rtk().Result();
  receiver.criteria = measure::Evaluate(report.criteria, receiver);
  report.receivers.push_back(receiver);
  const std::string why = "already RTK fixed when the corrections started";

  ASSERT_EQ(receiver.criteria.size(), 2u);
  EXPECT_FALSE(receiver.criteria[0].passed);
  EXPECT_EQ(receiver.criteria[0].message, "no time to RTK fixed measured: " + why);
  EXPECT_TRUE(receiver.criteria[1].passed) << receiver.criteria[1].message;  // fixed it stayed
  EXPECT_FALSE(measure::Passed(receiver));

  const nlohmann::json json = nlohmann::json::parse(measure::ReportJson(report));
  const nlohmann::json& rtk = json["receivers"][0]["rtk"];
  EXPECT_TRUE(rtk["timeToFixed"].is_null());
  EXPECT_TRUE(rtk["timeToFloat"].is_null());
  EXPECT_EQ(rtk["timesAbsent"], why);
  EXPECT_EQ(json["receivers"][0]["criteria"][0]["message"], "no time to RTK fixed measured: " + why);
  EXPECT_NE(measure::ReportHtml(report).find("<th>Time to RTK fixed</th><td>– (" + why + ")</td>"), std::string::npos);
  const std::string junit = measure::ReportJunit(report);
  EXPECT_NE(junit.find("<failure message=\"no time to RTK fixed measured: " + why), std::string::npos) << junit;
}

}  // namespace
