// What the window shows of the GNSS view: the readouts in the record's
// formats, the choice between record and view, the chart's columns, and the
// Satellites page's texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestKit.h"
#include "gnss/Display.h"
#include "gnss/SatellitesText.h"
#include "nmea/Dispatch.h"
#include "session/ReceiverSession.h"

namespace {

using gnss::display::ChartPlan;
using gnss::display::Source;

using testkit::SentenceLine;

// Sends each body straight to the view through FeedLine, bypassing the receiver session, so a
// CSatellite record never sees these sentences.
void Feed(gnss::GnssView& view, std::initializer_list<const char*> bodies) {
  for (const char* body : bodies) {
    const std::string line = SentenceLine(body);
    view.FeedLine(line.data(), line.size());
  }
}

// A capture through the receiver session into its record and view.
void Replay(const std::string& name, session::ReceiverSession& session) {
  const std::string bytes = testkit::ReadFile(std::string(FIXORA_CORPUS_DIR) + "/" + name);
  // Feeds the capture in 4096-byte pieces, so a sentence can be split across two Feed calls; the
  // last piece is whatever remains (10000 bytes go in as 4096, 4096 and 1808).
  for (std::size_t at = 0; at < bytes.size(); at += 4096) {
    const std::size_t n = std::min<std::size_t>(4096, bytes.size() - at);
    session.Feed(reinterpret_cast<const uint8_t*>(bytes.data() + at), n, -1);
  }
}

TEST(GnssReadouts, SameTextsAsTheRecordForGpsOnlyCaptures) {
  // Both models read the same sentences: the view's readouts must be the
  // record's, character for character, in UTC and in local time. (Captures
  // that end in a GGA of a newer epoch than their last RMC differ in time:
  // the record takes its time from RMC alone.)
  for (const char* capture : {"bu353s4.log", "et-332.log", "mtk-3301.log", "gpslim236.log",
                              "haicom-305N.log"}) {
    SCOPED_TRACE(capture);
    session::ReceiverSession session;
    Replay(capture, session);
    CSatellite& record = session.record();
    const gnss::GnssView& view = session.view();
    // The record is shown only once it has every kind it needs (see ViewSource below), so that is
    // the only case in which the view's texts have to match it.
    ASSERT_TRUE(nmea::AllSentencesSeen(record));
    for (bool local : {false, true}) {
      const readouts::Texts expected = readouts::Format(record, local);
      const readouts::Texts shown = gnss::display::Readouts(view.CurrentFix(), local);
      EXPECT_EQ(shown.date, expected.date) << local;
      EXPECT_EQ(shown.time, expected.time) << local;
      // Status is a C string that can be null (an empty view gives nullptr), hence STREQ rather
      // than EQ.
      EXPECT_STREQ(shown.status, expected.status);
      EXPECT_EQ(shown.fixMode, expected.fixMode);
      EXPECT_EQ(shown.speed, expected.speed);
      EXPECT_EQ(shown.lat, expected.lat);
      EXPECT_EQ(shown.lon, expected.lon);
    }
  }
}

TEST(GnssReadouts, WhatTheFixLacksShowsItsPlaceholder) {
  gnss::GnssView view;
  // With no sentence yet, each text field shows its placeholder and the status stays null.
  EXPECT_EQ(gnss::display::Readouts(view.CurrentFix(), false).time, readouts::TimePlaceholder);
  EXPECT_EQ(gnss::display::Readouts(view.CurrentFix(), false).status, nullptr);

  // A GGA alone: time and position, no date, no speed.
  Feed(view, {"GNGGA,081429.00,4404.13902,N,12118.85371,W,1,08,1.0,1139.6,M,-21.3,M,,"});
  readouts::Texts t = gnss::display::Readouts(view.CurrentFix(), false);
  EXPECT_EQ(t.date, readouts::DatePlaceholder);
  EXPECT_EQ(t.time, "8:14:29");
  EXPECT_EQ(t.speed, readouts::SpeedPlaceholder);
  // 4404.13902 is 44° 4.13902'; 0.13902 × 60 = 8.34", shown as 8.3. A western or southern value
  // carries the minus on degrees, minutes and seconds alike: 12118.85371 W gives -121:-18 '-51.2".
  EXPECT_EQ(t.lat, "44:4 '8.3\"");
  EXPECT_EQ(t.lon, "-121:-18 '-51.2\"");

  // The receiver marks the fix invalid: no position, whatever the fields hold.
  Feed(view, {"GNRMC,081430.00,V,4404.13902,N,12118.85371,W,0.05,,260514,,,N",
              "GNGSA,A,1,,,,,,,,,,,,,99.9,99.9,99.9"});
  t = gnss::display::Readouts(view.CurrentFix(), false);
  // The RMC brings the date 260514, written without zero padding; RMC status V and a GSA of mode 1
  // give "No Fix" and empty the position.
  EXPECT_EQ(t.date, "2014/5/26");
  EXPECT_EQ(t.time, "8:14:30");
  EXPECT_STREQ(t.status, "No Fix");
  EXPECT_EQ(t.lat, readouts::PositionPlaceholder);
  EXPECT_EQ(t.lon, readouts::PositionPlaceholder);
}

TEST(GnssReadouts, RawFromDegreesRoundTrips) {
  struct Case {
    double degrees, raw;
  } cases[] = {{-37.784795, -3747.0877}, {175.314901667, 17518.89410002}, {0.0, 0.0},
               {-0.5, -30.0},            {89.9999999, 8959.999994}};
  // Turns degrees back into the sentence's ddmm.mmmm number: 0.784795° × 60 = 47.0877', so
  // -37.784795 gives -3747.0877, and -0.5° gives -30.0.
  for (const auto& c : cases) EXPECT_NEAR(gnss::display::RawFromDegrees(c.degrees), c.raw, 1e-6);
}

TEST(GnssViewSource, RecordOnceAllFourGpKindsElseTheViewOnceItHoldsSomething) {
  CSatellite record;
  gnss::GnssView view;
  EXPECT_EQ(gnss::display::ViewSource(record, view), Source::Placeholders);
  Feed(view, {"GPGSV,1,1,01,05,40,083,46"});
  EXPECT_EQ(gnss::display::ViewSource(record, view), Source::Gnss);
  // Three of the four GP kinds are not enough: the view stays the source.
  record.ggaSeen = record.gsaSeen = record.rmcSeen = 1;
  EXPECT_EQ(gnss::display::ViewSource(record, view), Source::Gnss);
  record.gsvSeen = 1;
  EXPECT_EQ(gnss::display::ViewSource(record, view), Source::Record);
  // Once the record has all four kinds it wins, even over an empty view.
  EXPECT_EQ(gnss::display::ViewSource(record, gnss::GnssView()), Source::Record);
}

// Sentences through the receiver session into its record and view, as one tick.
void FeedBoth(session::ReceiverSession& session, std::initializer_list<const char*> bodies) {
  std::string bytes;
  // All the lines go into a single Feed call, which is how one tick of the window delivers them.
  for (const char* body : bodies) bytes += SentenceLine(body) + "\r\n";
  session.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1);
}

std::vector<std::string> TextsOf(const readouts::Panel& p) {
  // The field order matches the expected vectors below: date, time, status, speed, lat, lon.
  return {p.date, p.time, p.status, p.speed, p.lat, p.lon};
}

// The page's readouts tick after tick, refreshed every tick or noted and
// formatted at the end: placeholders, then the view, then the record once
// it has all four GP kinds (its GSA without a mode leaves the status at its
// start-up text).
TEST(PageReadouts, ViewUntilTheRecordShowsThenTheRecord) {
  const std::vector<std::string> placeholders = {"2004/00/00", "00:00:00", "No Fix", "0000", "00000000",
                                                 "00000000"};
  // Checks both ways of driving the page: Tick refreshes the texts on every tick, while NoteTick
  // only records the tick and leaves formatting to Finish.
  for (const bool eachTick : {true, false}) {
    SCOPED_TRACE(eachTick);
    session::ReceiverSession session;
    CSatellite& record = session.record();
    const gnss::GnssView& view = session.view();
    gnss::display::PageReadouts page(false);
    const auto tick = [&] {
      if (eachTick) {
        page.Tick(record, view);
      } else {
        page.NoteTick(record, view);
      }
    };
    const auto shown = [&] {
      // In the deferred mode nothing is formatted until Finish, so it must run before the texts
      // are read.
      if (!eachTick) page.Finish(record, view);
      return TextsOf(page.Texts());
    };
    tick();
    EXPECT_EQ(shown(), placeholders);
    FeedBoth(session,
             {"GPGGA,081429.00,4404.13902,N,12118.85371,W,1,08,1.0,1139.6,M,-21.3,M,,",
              "GNRMC,081429.00,A,4404.13902,N,12118.85371,W,12.3,,260514,,,A",
              "GNGSA,A,2,05,07,,,,,,,,,,,1.6,0.9,1.3", "GPGSV,1,1,02,05,40,083,46,07,62,035,44",
              "GLGSV,1,1,01,70,35,120,30"});
    tick();
    // The record has only GPGGA and GPGSV of the GP kinds, so these are the view's texts: 12.3
    // knots × 1.852 = 22.78, shown as 22.8 km/h, and "2D" comes from the GNGSA mode.
    EXPECT_EQ(shown(), (std::vector<std::string>{"2014/5/26", "8:14:29", "2D", "22.8", "44:4 '8.3\"",
                                                 "-121:-18 '-51.2\""}));
    FeedBoth(session,
             {"GPGSA,A,,05,07,,,,,,,,,,,1.6,0.9,1.3",
              "GPRMC,081430.00,A,4404.13902,N,12118.85371,W,0.0,,260514,,,A"});
    // A GPGSA and a GPRMC complete the four kinds, so from this tick on the page shows the
    // record's texts.
    ASSERT_TRUE(nmea::AllSentencesSeen(record));
    tick();
    EXPECT_EQ(shown(), (std::vector<std::string>{"2014/5/26", "8:14:30", "No Fix", "0.0", "44:4 '8.3\"",
                                                 "-121:-18 '-51.2\""}));
  }
}

TEST(PageReadouts, ViewOfAMultiGnssCaptureInLocalTime) {
  session::ReceiverSession session;
  // This capture lacks one of the GP kinds, so the page stays on the view while reading it in
  // local time.
  Replay("ublox-neo-m9n-nmea.log", session);
  CSatellite& record = session.record();
  const gnss::GnssView& view = session.view();
  ASSERT_FALSE(nmea::AllSentencesSeen(record));
  gnss::display::PageReadouts page(true);
  page.Tick(record, view);
  const readouts::Texts expected = gnss::display::Readouts(view.CurrentFix(), true);
  // Only the position is spelled out; the other fields are compared with the view's own local-time
  // readouts.
  EXPECT_EQ(TextsOf(page.Texts()), (std::vector<std::string>{expected.date, expected.time, "3D", expected.speed,
                                                             "38:6 '37.8\"", "-122:-37 '-36.9\""}));
  EXPECT_NE(page.Texts().time, gnss::display::Readouts(view.CurrentFix(), false).time);
}

// The status says the fix is old once no valid fix has come for more than
// two seconds of the caller's clock.
TEST(StatusWithAge, OldFixMarkedInTheCallersClock) {
  gnss::GnssView view;
  // With no fix ever seen there is no age, and the status is shown unchanged.
  EXPECT_EQ(gnss::display::StatusWithAge("3D", view.FixAgeMs(10'000)), "3D");  // never a fix
  view.SetNow(100'000);
  Feed(view, {"GNGGA,081429.00,4404.13902,N,12118.85371,W,1,08,1.0,1139.6,M,-21.3,M,,"});
  view.SetNow(101'000);
  Feed(view, {"GNGGA,081430.00,,,,,0,00,,,M,,M,,"});  // no fix since
  // The age counts from the last valid fix at 100000, not from the no-fix GGA at 101000. At 102000
  // the age is 2000 ms and the status is still current; at 102001 it is 2001 ms and gets "(old)".
  // "No Fix" is never marked old.
  const struct {
    const char* status;
    int64_t nowMs;
    const char* shown;
  } cases[] = {
      {"3D", 100'000, "3D"},         {"3D", 102'000, "3D"},      {"3D", 102'001, "3D (old)"},
      {"2D", 160'000, "2D (old)"},   {"No Fix", 160'000, "No Fix"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gnss::display::StatusWithAge(c.status, view.FixAgeMs(c.nowMs)), c.shown) << c.status << " " << c.nowMs;
  }
  // A new valid fix makes it current again.
  view.SetNow(170'000);
  Feed(view, {"GNGGA,081431.00,4404.13902,N,12118.85371,W,1,08,1.0,1139.6,M,-21.3,M,,"});
  EXPECT_EQ(gnss::display::StatusWithAge("3D", view.FixAgeMs(170'500)), "3D");
}

TEST(GnssChart, TwelveBarsStandAsTheRecordsMoreShareTheWidth) {
  // With 12 bars the plan is wide: each bar is 20 px (10 to 30) and they sit 25 px apart, so bar
  // 11 starts at 10 + 11 × 25 = 285. The baseline is at 80.
  const ChartPlan wide = gnss::display::PlanChart(12, 320, 100);
  EXPECT_FALSE(wide.narrow);
  EXPECT_EQ(wide.baseline, 80);
  EXPECT_EQ(wide.Left(0), 10);
  EXPECT_EQ(wide.Right(0), 30);
  EXPECT_EQ(wide.Left(11), 285);
  EXPECT_EQ(wide.Right(11), 305);
  // A bar's top is the baseline minus its value (80 - 45 = 35), clamped at y = 10.
  EXPECT_EQ(wide.BarTop(45), 35);
  EXPECT_EQ(wide.BarTop(99), 10);  // never above y = 10

  // From 13 bars upward the plan turns narrow: the baseline rises to 70 to leave room for labels,
  // and the bars share the 10 to 310 span without overlapping.
  for (int bars : {13, 20, 34, 60, 128}) {
    SCOPED_TRACE(bars);
    const ChartPlan plan = gnss::display::PlanChart(bars, 320, 100);
    EXPECT_TRUE(plan.narrow);
    EXPECT_EQ(plan.baseline, 70);
    EXPECT_GE(plan.Left(0), 10);
    EXPECT_LE(plan.Right(bars - 1), 310);
    EXPECT_GE(plan.labelPixels, 6);
    EXPECT_LE(plan.labelPixels, 10);
    for (int i = 0; i < bars; ++i) {
      EXPECT_GT(plan.Right(i), plan.Left(i)) << i;
      if (i > 0) {
        EXPECT_GE(plan.Left(i), plan.Right(i - 1)) << i;  // no overlap
      }
    }
  }
  EXPECT_EQ(gnss::display::PlanChart(34, 320, 100).labelPixels, 9);
}

TEST(GnssSky, LabelsAndMarks) {
  gnss::GnssView view;
  // G12 and C12 have an empty C/N0 field, so they count as having no signal. GLONASS 70 is
  // labelled R6. Only G5 is named in the GSA, which makes it the one used satellite.
  Feed(view, {"GPGSV,1,1,02,05,40,083,46,12,10,200,", "GLGSV,1,1,01,70,35,120,30",
              "GAGSV,1,1,01,30,50,300,41,7", "GBGSV,1,1,01,12,45,010,,1",
              "GNGSA,A,3,05,,,,,,,,,,,,1.6,0.9,1.3,1"});
  std::vector<std::string> labels;
  std::vector<gnss::display::Mark> marks;
  for (const gnss::Satellite& s : view.Satellites()) {
    labels.push_back(gnss::display::Label(s.id));
    marks.push_back(gnss::display::MarkOf(s));
  }
  using M = gnss::display::Mark;
  EXPECT_EQ(labels, (std::vector<std::string>{"G5", "G12", "R6", "E30", "C12"}));
  EXPECT_EQ(marks, (std::vector<M>{M::Used, M::NoSignal, M::Signal, M::Signal, M::NoSignal}));
  // Counts the satellites that have a C/N0, here G5, R6 and E30.
  EXPECT_EQ(gnss::display::SatellitesWithSignal(view), 3);
  EXPECT_EQ(gnss::display::SkyPoint(180, 180, 0, 0), (gnss::display::Point{90, 21}));
}

TEST(SatellitesPageText, RowsWithEverySignal) {
  gnss::GnssView view;
  // Two GPGSV lines for satellite 7, with signal IDs 1 and 8, merge into one G7 row with two
  // signals. The empty C/N0 is shown as "-", and GLONASS 80 becomes R16.
  Feed(view, {"GPGSV,1,1,01,07,62,035,44,1", "GPGSV,1,1,01,07,62,035,,8",
              "GLGSV,1,1,01,80,,,29"});
  ASSERT_EQ(view.Satellites().size(), 2u);
  const gnss::page::Row gps = gnss::page::RowOf(view.Satellites()[0]);
  EXPECT_EQ(gps.system, "GPS");
  EXPECT_EQ(gps.satellite, "G7");
  EXPECT_EQ(gps.elevation, "62");
  EXPECT_EQ(gps.azimuth, "35");
  EXPECT_EQ(gps.cn0, "L1 C/A 44  L5-Q -");
  EXPECT_EQ(gps.used, "");
  const gnss::page::Row glonass = gnss::page::RowOf(view.Satellites()[1]);
  EXPECT_EQ(glonass.satellite, "R16");
  EXPECT_EQ(glonass.elevation, "");
  // When no signal ID is given, the C/N0 is shown alone, without a signal name.
  EXPECT_EQ(glonass.cn0, "29");  // no signal ID sent
}

TEST(SatellitesPageText, FixPanel) {
  gnss::GnssView view;
  // The fix arrives at a caller time of 1000 ms, so a panel built at 1400 reports an age of 0.4 s.
  view.SetNow(1000);
  Feed(view, {"GNGGA,223845.00,3806.63006,N,12237.61538,W,2,12,0.55,81.8,M,-29.5,M,,",
              "GNRMC,223845.00,A,3806.63006,N,12237.61538,W,0.017,,110720,,,D",
              "GNGSA,A,3,05,07,,,,,,,,,,,1.02,0.55,0.86,1",
              "GNGSA,A,3,70,,,,,,,,,,,,1.02,0.55,0.86,2",
              "GPGSV,1,1,03,05,40,083,46,07,62,035,44,09,10,200,",
              "GLGSV,1,1,01,70,35,120,30",
              "GNGST,223845.00,12,0.9,0.8,45,1.2,0.8,2.3"});
  gnss::page::Panel p = gnss::page::PanelOf(view, 1400);
  EXPECT_EQ(p.utc, "2020-07-11 22:38:45.00");
  // 3806.63006 is 38 + 6.63006 / 60 = 38.1105010°.
  EXPECT_EQ(p.position, "38.1105010\u00b0 N  122.6269230\u00b0 W");
  EXPECT_EQ(p.altitude, "81.8 m, geoid -29.5 m");
  EXPECT_EQ(p.mode, "3D, DGPS");
  // Each system shows used/in view: GPS has 2 used of the 3 reported, GLONASS 1 of 1.
  EXPECT_EQ(p.satellites, "GPS\u00a02/3  GLONASS\u00a01/1");
  // Shown in H, V, P order, each rounded to one decimal: 0.55 → 0.6, 0.86 → 0.9, 1.02 → 1.0.
  EXPECT_EQ(p.dop, "H 0.6  V 0.9  P 1.0");
  // These errors are the last three GST fields: latitude, longitude and altitude sigma.
  EXPECT_EQ(p.errors, "lat 1.2 m  lon 0.8 m  alt 2.3 m");
  EXPECT_EQ(p.age, "0.4 s");

  struct {
    int64_t now;
    const char* age;
  } ages[] = {{3000, "2.0 s"}, {3001, "stale (2 s)"}, {9000, "stale (8 s)"}};
  for (const auto& a : ages) EXPECT_EQ(gnss::page::PanelOf(view, a.now).age, a.age);

  gnss::GnssView empty;
  // A view that was never fed gives only placeholders and the "not sent" and "no valid fix" texts.
  p = gnss::page::PanelOf(empty, 0);
  EXPECT_EQ(p.utc, "---------- --:--:--");
  EXPECT_EQ(p.position, "-");
  EXPECT_EQ(p.errors, "not sent");
  EXPECT_EQ(p.age, "no valid fix");
}

}  // namespace
