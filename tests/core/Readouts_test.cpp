// Readout texts: position in degrees/minutes/seconds, date and time with
// and without local time, fix status, speed, and the start-up placeholders.
#include <gtest/gtest.h>

#include "nmea/Readouts.h"

namespace {

TEST(Readouts, PositionInDegreesMinutesSeconds) {
  struct Case {
    double raw;
    const char* lat;
    const char* lon;
  } cases[] = {
      {2447.1234, "24:47 '7.4\"", "24:47 '7.4\""},
      {12131.5678, "121:31 '34.1\"", "121:31 '34.1\""},
      {-2447.1234, "-24:-47 '-7.4\"", "-24:-47 '-7.4\""},
      {-47.5, "0:-47 '-30.0\"", "0:-47 '-30.0\""},
      {0, "0:0 '0.0\"", "0:0 '0.0\""},
      {2447.9991, "24:47 '59.9\"", "24:47 '59.9\""},
      // seconds that would read 60.0 carry into minutes, and on into degrees
      {2447.9995, "24:48 '0.0\"", "24:48 '0.0\""},
      {2459.9995, "25:0 '0.0\"", "25:0 '0.0\""},
      {-2447.9995, "-24:-48 '0.0\"", "-24:-48 '0.0\""},
      {-59.9999, "-1:0 '0.0\"", "-1:0 '0.0\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readouts::FormatLatitude(c.raw), c.lat) << c.raw;
    EXPECT_EQ(readouts::FormatLongitude(c.raw), c.lon) << c.raw;
  }
  // Whatever a sentence held, the split stays defined.
  EXPECT_FALSE(readouts::FormatLatitude(9.3e18).empty());
  EXPECT_FALSE(readouts::FormatLongitude(-1e300).empty());
}

TEST(Readouts, TimeSpeedAndStatus) {
  EXPECT_EQ(readouts::FormatTime(0, 0, 0), "0:0:0");
  EXPECT_EQ(readouts::FormatTime(8, 5, 3), "8:5:3");
  EXPECT_EQ(readouts::FormatDate({2006, 7, 3}), "2006/7/3");
  EXPECT_EQ(readouts::FormatSpeed(0), "0.0");
  EXPECT_EQ(readouts::FormatSpeed(22.779), "22.8");
  EXPECT_EQ(readouts::FormatSpeed(-1e100),
            "-10000000000000000159028911097599180468360808563945281389781327557747838772170381"
            "060813469985856815104.0")
      << "longer than any sane readout";
  EXPECT_STREQ(readouts::FixStatusText('1'), "No Fix");
  EXPECT_STREQ(readouts::FixStatusText('2'), "2D");
  EXPECT_STREQ(readouts::FixStatusText('3'), "3D");
  EXPECT_EQ(readouts::FixStatusText('0'), nullptr);
  EXPECT_EQ(readouts::FixStatusText(','), nullptr);
}

TEST(Readouts, ShiftDateAcrossMonthYearAndLeapDays) {
  using D = readouts::CalendarDate;
  struct Case {
    D from;
    int shift;
    D to;
  } cases[] = {
      {{2006, 7, 3}, 1, {2006, 7, 4}},     {{2006, 7, 3}, -1, {2006, 7, 2}},
      {{2006, 4, 30}, 1, {2006, 5, 1}},    {{2006, 5, 1}, -1, {2006, 4, 30}},
      {{2006, 12, 31}, 1, {2007, 1, 1}},   {{2007, 1, 1}, -1, {2006, 12, 31}},
      {{2008, 2, 28}, 1, {2008, 2, 29}},   {{2008, 3, 1}, -1, {2008, 2, 29}},
      {{2007, 2, 28}, 1, {2007, 3, 1}},    {{2007, 3, 1}, -1, {2007, 2, 28}},
      {{2000, 2, 28}, 1, {2000, 2, 29}},   {{2100, 2, 28}, 1, {2100, 3, 1}},
      {{2099, 99, 99}, 1, {2099, 99, 99}}, {{2006, 2, 30}, -1, {2006, 2, 30}},
      {{2006, 0, 0}, 1, {2006, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readouts::ShiftDate(c.from, c.shift), c.to)
        << c.from.year << "/" << c.from.month << "/" << c.from.day << " " << c.shift;
  }
}

struct PanelFixture : ::testing::Test {
  CSatellite sat;
  readouts::Panel panel;

  void SeeAllFour() { sat.ggaSeen = sat.gsaSeen = sat.gsvSeen = sat.rmcSeen = 1; }
  void SetFix(int yy, int mm, int dd, int h, int m, int s) {
    sat.year = static_cast<int8_t>(yy);
    sat.month = static_cast<int8_t>(mm);
    sat.day = static_cast<int8_t>(dd);
    sat.utcHour = static_cast<int8_t>(h);
    sat.utcMinute = static_cast<int8_t>(m);
    sat.utcSecond = static_cast<int8_t>(s);
  }
  void SetPosition(double latRaw, double lonRaw, double latDeg, double lonDeg) {
    sat.latRaw = latRaw;
    sat.lonRaw = lonRaw;
    sat.latDeg = latDeg;
    sat.lonDeg = lonDeg;
  }
};

TEST_F(PanelFixture, PlaceholdersUntilAllFourKindsSeen) {
  SetFix(6, 7, 3, 8, 5, 3);
  sat.fixType = '3';
  sat.ggaSeen = sat.gsaSeen = sat.gsvSeen = 1;
  panel.Refresh(sat, false);
  EXPECT_EQ(panel.date, "2004/00/00");
  EXPECT_EQ(panel.time, "00:00:00");
  EXPECT_EQ(panel.status, "No Fix");
  EXPECT_EQ(panel.speed, "0000");
  EXPECT_EQ(panel.lat, "00000000");
  EXPECT_EQ(panel.lon, "00000000");

  sat.rmcSeen = 1;
  sat.speedKmh = 22.779;
  SetPosition(2447.1234, 12131.5678, 24.785389, 121.526130);
  panel.Refresh(sat, false);
  EXPECT_EQ(panel.date, "2006/7/3");
  EXPECT_EQ(panel.time, "8:5:3");
  EXPECT_EQ(panel.status, "3D");
  EXPECT_EQ(panel.speed, "22.8");
  EXPECT_EQ(panel.lat, "24:47 '7.4\"");
  EXPECT_EQ(panel.lon, "121:31 '34.1\"");

  sat.fixType = '0';  // unknown fix type: the status keeps its text
  panel.Refresh(sat, false);
  EXPECT_EQ(panel.status, "3D");
  sat.fixType = '2';
  panel.Refresh(sat, false);
  EXPECT_EQ(panel.status, "2D");
}

TEST_F(PanelFixture, LocalTimeCarriesTheDateAcrossMidnight) {
  SeeAllFour();
  struct Case {
    int yy, mm, dd, h, m;
    double latDeg, lonDeg;
    const char* utcDate;
    const char* localDate;
    const char* localTime;
  } cases[] = {
      {6, 12, 31, 23, 10, 24.78, 121.0, "2006/12/31", "2007/1/1", "7:10:5"},
      {8, 3, 1, 3, 0, 40.7, -74.0, "2008/3/1", "2008/2/29", "22:0:5"},
      {6, 7, 3, 10, 0, 28.6, 77.2, "2006/7/3", "2006/7/3", "15:30:5"},
  };
  for (const auto& c : cases) {
    SetFix(c.yy, c.mm, c.dd, c.h, c.m, 5);
    SetPosition(0, 0, c.latDeg, c.lonDeg);
    panel.Refresh(sat, true);
    EXPECT_EQ(panel.date, c.localDate);
    EXPECT_EQ(panel.time, c.localTime);
    panel.Refresh(sat, false);
    EXPECT_EQ(panel.date, c.utcDate);
  }
  // The record keeps the local time it was shown with.
  SetFix(6, 12, 31, 23, 10, 5);
  SetPosition(0, 0, 24.78, 121.0);
  panel.Refresh(sat, true);
  EXPECT_EQ(sat.localHour, 7);
  EXPECT_EQ(sat.localMinute, 10);
  EXPECT_EQ(sat.localSecond, 5);
}

TEST_F(PanelFixture, EmptyRmcTimeAndDateShowAsTheyAre) {
  SeeAllFour();
  SetPosition(0, 0, 24.78, 121.0);
  struct Case {
    int yy, mm, dd, h, m, s;
    const char* date;
    const char* utcTime;
    const char* localTime;
  } cases[] = {
      {99, 99, 99, 99, 99, 99, "2099/99/99", "99:99:99", "99:99:99"},
      {6, 12, 31, 99, 99, 99, "2006/12/31", "99:99:99", "99:99:99"},  // no time: no day change
      {99, 99, 99, 23, 10, 5, "2099/99/99", "23:10:5", "7:10:5"},
  };
  for (const auto& c : cases) {
    SetFix(c.yy, c.mm, c.dd, c.h, c.m, c.s);
    panel.Refresh(sat, false);
    EXPECT_EQ(panel.date, c.date);
    EXPECT_EQ(panel.time, c.utcTime);
    panel.Refresh(sat, true);
    EXPECT_EQ(panel.date, c.date);
    EXPECT_EQ(panel.time, c.localTime);
  }
}

}  // namespace
