// Fix reports and epoch samples read from the GNSS view as a stream goes
// through the real receive path: the sample of an epoch holds that epoch's
// position and sky, and fix reports follow the fix sentences.
#include "measure/ViewSampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "measure/Report.h"
#include "TestKit.h"
#include "nmea/LineAssembler.h"

namespace {

using testkit::Sentence;
// One receiver epoch: GGA (quality q), GSA (mode), GSV of three satellites.
std::string EpochText(const char* time, int quality, int mode, const char* lat, int cn0) {
  char gga[160], gsa[96], gsv[128];
  // Without a 3D fix this receiver sends no altitude.
  std::snprintf(gga, sizeof gga, "GNGGA,%s,%s,N,00830.0000,E,%d,%02d,1.0,%s,M,48.0,M,,", time,
                quality ? lat : "", quality, quality ? 3 : 0, mode == 3 ? "500.0" : "");
  std::snprintf(gsa, sizeof gsa, "GNGSA,A,%d,05,12,%s,,,,,,,,,,2.0,1.0,1.7,1", mode,
                mode == 3 ? "29" : "");
  std::snprintf(gsv, sizeof gsv, "GPGSV,1,1,03,05,40,100,%d,12,30,200,%d,29,60,300,%d", cn0,
                cn0 + 4, cn0 - 10);
  return Sentence(gga) + Sentence(gsa) + Sentence(gsv);
}

// The sink a measuring caller writes: samples epochs before each line and
// takes a fix report after each fix sentence.
class Measuring : public nmea::LineSink {
 public:
  explicit Measuring(const gnss::GnssView& view) : view_(view) {}
  void LineCompleted(const char* line, std::size_t length) override {
    if (sampler.BeforeLine(line, length, view_, now)) epochs.push_back(sampler.Epoch());
    fixLine_ = measure::ReportsFix(line, length);
  }
  void LineDispatched(nmea::Dispatch) override {
    if (fixLine_) fixes.push_back(measure::FixFromView(view_, now));
  }
  double now = 0;
  measure::EpochSampler sampler;
  std::vector<measure::EpochSample> epochs;
  std::vector<measure::FixEvent> fixes;

 private:
  const gnss::GnssView& view_;
  bool fixLine_ = false;
};

TEST(ViewSampling, OneSamplePerEpochAndAFixReportPerFixSentence) {
  static CSatellite record;
  static gnss::GnssView view;
  Measuring sink(view);
  const std::string epochs[] = {
      EpochText("120000.00", 0, 1, "", 20),
      EpochText("120001.00", 1, 2, "4700.0000", 30),
      EpochText("120002.00", 1, 3, "4700.0060", 40),
  };
  for (int i = 0; i < 3; ++i) {
    sink.now = 10.0 + i;
    nmea::AssembleBytes(record, reinterpret_cast<const uint8_t*>(epochs[i].data()),
                        epochs[i].size(), sink, &view);
  }
  ASSERT_EQ(sink.epochs.size(), 2u);  // the third is still under way
  ASSERT_TRUE(sink.sampler.Finish(view));
  sink.epochs.push_back(sink.sampler.Epoch());
  EXPECT_FALSE(sink.sampler.Finish(view));

  const measure::EpochSample& first = sink.epochs[0];
  EXPECT_DOUBLE_EQ(first.time, 10.0);
  EXPECT_FALSE(first.valid);
  ASSERT_EQ(first.satelliteCount, 3);
  EXPECT_EQ(first.satellites[0].system, 'G');
  EXPECT_EQ(first.satellites[0].number, 5);
  EXPECT_FLOAT_EQ(first.satellites[1].cn0, 24.0f);

  const measure::EpochSample& third = sink.epochs[2];
  EXPECT_DOUBLE_EQ(third.time, 12.0);
  EXPECT_TRUE(third.valid);
  EXPECT_EQ(third.mode, 3);
  EXPECT_NEAR(third.position.lat, 47.0001, 1e-9);
  EXPECT_NEAR(third.position.lon, 8.5, 1e-9);
  EXPECT_DOUBLE_EQ(third.position.alt, 500.0);
  EXPECT_EQ(third.satsUsed, 3);
  EXPECT_TRUE(third.satellites[2].used);
  EXPECT_DOUBLE_EQ(measure::MeanOfStrongestFour(third), (40 + 44 + 30) / 3.0);

  // GGA and GSA of each epoch report the fix; the GSV does not.
  ASSERT_EQ(sink.fixes.size(), 6u);
  measure::TtffOptions options;
  measure::TtffRunner runner(options);
  runner.Start();
  runner.ResetSent(9.5);
  // The first epoch, without a fix, ended when the second began.
  EXPECT_FALSE(measure::EpochMeets(sink.epochs[0], options.fix));
  runner.EpochEnded(measure::EpochMeets(sink.epochs[0], options.fix), 11.0);
  for (const measure::FixEvent& f : sink.fixes) {
    if (runner.Fix(f)) break;
  }
  ASSERT_EQ(runner.cycles().size(), 1u);
  EXPECT_DOUBLE_EQ(runner.cycles()[0].seconds, 12.0 - 9.5);  // the third epoch's GSA brings 3D
  EXPECT_EQ(runner.cycles()[0].satsUsed, 3);
}

// Positions the receiver did not measure (dead reckoning, manual input, a
// simulator) are estimates: the view calls them valid, the measurements
// never count them as fixes, and the statistics count them apart.
TEST(ViewSampling, EstimatedPositionsAreNoFixes) {
  const char* const gga = "GPGGA,%s,4700.0000,N,00830.0000,E,%c,08,1.0,500.0,M,48.0,M,,";
  const char* const rmc = "GPRMC,%s,A,4700.0000,N,00830.0000,E,0.0,0.0,150126,,,%c";
  const char* const gns = "GNGNS,%s,4700.0000,N,00830.0000,E,%cN,08,1.0,500.0,48.0,,";
  struct Case {
    const char* format;
    char code;
    bool estimated;
    bool real;  // a real fix (2D at least)
  } cases[] = {
      {gga, '1', false, true}, {gga, '2', false, true}, {gga, '6', true, false},
      {gga, '7', true, false}, {gga, '8', true, false}, {rmc, 'A', false, true},
      {rmc, 'D', false, true}, {rmc, 'E', true, false}, {rmc, 'M', true, false},
      {rmc, 'S', true, false}, {rmc, 'N', false, false}, {gns, 'A', false, true},
      {gns, 'E', true, false}, {gns, 'S', true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format).substr(0, 5) + " " + c.code);
    CSatellite record;
    gnss::GnssView view;
    Measuring sink(view);
    std::string text;
    char body[160];
    for (const char* time : {"120000.00", "120001.00", "120002.00"}) {
      std::snprintf(body, sizeof body, c.format, time, c.code);
      text += Sentence(body);
    }
    nmea::AssembleBytes(record, reinterpret_cast<const uint8_t*>(text.data()), text.size(), sink,
                        &view);
    ASSERT_EQ(sink.epochs.size(), 2u);
    ASSERT_EQ(sink.fixes.size(), 3u);
    const measure::FixEvent& f = sink.fixes.back();
    EXPECT_EQ(f.estimated, c.estimated);
    EXPECT_EQ(measure::FixMeets(f, measure::FixKind::TwoD), c.real);
    EXPECT_EQ(measure::EpochMeets(sink.epochs[0], measure::FixKind::TwoD), c.real);
    if (c.real) {
      EXPECT_NEAR(f.lat, 47.0, 1e-9);
    }

    measure::FixStatistics stats;
    for (const measure::EpochSample& e : sink.epochs) stats.Add(e);
    const measure::FixStatisticsResult r = stats.Result();
    EXPECT_EQ(r.estimated, c.estimated ? 2u : 0u);
    EXPECT_EQ(r.fixes, c.real ? 2u : 0u);
    if (c.estimated) {
      EXPECT_EQ(r.fixes3d, 0u);
      EXPECT_DOUBLE_EQ(r.availabilityPercent, 0.0);
      EXPECT_EQ(r.position.fixes, 0u);
    }
  }
}

TEST(ViewSampling, WhichLinesReportTheFix) {
  const std::pair<const char*, bool> cases[] = {
      {"$GPGGA,1", true}, {"$GNRMC,1", true}, {"$GLGSA,A", true}, {"$GNGNS,", true},
      {"$GPGSV,1", false}, {"$PSRF1", false}, {"$GPGGAX,", false}, {"$GP", false}, {"GPGGA,", false},
  };
  for (const auto& [line, reports] : cases)
    EXPECT_EQ(measure::ReportsFix(line, std::strlen(line)), reports) << line;
}

}  // namespace

namespace {

// Garbage on the line (random bytes with '$', commas and line feeds mixed
// in) goes through the whole measuring chain without harm, and the reports
// still parse.
TEST(ViewSampling, AnyByteStreamMeasuresWithoutHarm) {
  static CSatellite record;
  static gnss::GnssView view;
  Measuring sink(view);
  measure::LinkHealth health;
  measure::HealthTap tap(health, sink);
  measure::FixStatistics stats;
  uint64_t state = 12345;
  const char pieces[] = "$$,,,**\n\n\r0123456789.GPGNGGARMCGSAGSV-NSEW";
  std::string chunk;
  for (int tick = 0; tick < 300; ++tick) {
    chunk.clear();
    for (int i = 0; i < 700; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const unsigned r = static_cast<unsigned>(state >> 33);
      chunk += (r & 3) ? pieces[r % (sizeof pieces - 1)] : static_cast<char>(r >> 8);
    }
    sink.now = tick * 0.1;
    health.Chunk(chunk.size(), sink.now);
    nmea::AssembleBytes(record, reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), tap,
                        &view);
    for (const measure::EpochSample& e : sink.epochs) stats.Add(e);
    sink.epochs.clear();
  }
  measure::EpochSample extreme;
  extreme.valid = true;
  extreme.mode = 3;
  extreme.position = {1e300, -1e300, NAN};
  extreme.satsUsed = 1 << 30;
  extreme.satelliteCount = 3;
  extreme.satellites[0].cn0 = INFINITY;
  extreme.satellites[1].cn0 = NAN;
  extreme.satellites[2].cn0 = 1e30f;
  stats.Add(extreme);

  measure::Report report;
  measure::ReceiverReport r;
  r.name = "garbage";
  r.statistics = stats.Result();
  r.scatter = stats.Scatter();
  r.cn0Tracks = stats.Tracks();
  r.health = health.Snapshot();
  report.receivers.push_back(r);
  EXPECT_GT(r.health.lines, 0u);
  EXPECT_EQ(r.statistics.satsUsed.max, 255);
  EXPECT_EQ(r.statistics.position.fixes, r.statistics.fixes3d);
  EXPECT_NO_THROW(nlohmann::json::parse(measure::ReportJson(report)));
  const std::string html = measure::ReportHtml(report);
  EXPECT_EQ(html.find("nan"), std::string::npos);
  EXPECT_EQ(html.find("inf"), std::string::npos);
}

}  // namespace
