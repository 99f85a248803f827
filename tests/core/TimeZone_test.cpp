// Local time from the position: regions, band borders and the wrap of
// hours and minutes.
#include <gtest/gtest.h>

#include "timezone/TimeZone.h"

namespace {

// The offset as one signed code, hours * 100 + minutes.
int SignedCode(const tz::ZoneOffset& z) { return z.zoneSign * (z.zoneHours * 100 + z.zoneMinutes); }

// Each place is checked for its region number and for hours, sign and minutes separately; a zero
// offset still carries sign 1, as (51.5, -0.1) gives region 6, 0 h, sign 1, and (20, -150) lies in
// region 2 yet matches no band there, so its offset is 0.
TEST(TimeZone, KnownPlaces) {
  struct Case {
    double lat, lon;
    int region, hours, sign, minutes;
  } cases[] = {
      {24.78, 121.0, 5, 8, 1, 0},     {28.6, 77.2, 5, 5, 1, 30},   {39.9, 116.4, 5, 8, 1, 0},
      {35.7, 139.7, 5, 9, 1, 0},      {40.7, -74.0, 2, 5, -1, 0},  {53.0, -58.0, 2, 3, -1, 30},
      {-33.9, 151.2, 4, 10, 1, 0},    {-34.9, 138.6, 4, 9, 1, 30}, {-34.6, -58.4, 1, 3, -1, 0},
      {51.5, -0.1, 6, 0, 1, 0},       {48.9, 2.3, 7, 1, 1, 0},     {40.0, -40.0, 0, 0, 1, 0},
      {20.0, -150.0, 2, 0, 1, 0},     {0.0, 0.0, 7, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lon);
    EXPECT_EQ(tz::ZoneRegionFromPosition(c.lat, c.lon), c.region);
    const tz::ZoneOffset z = tz::ZoneOffsetFromPosition(c.lat, c.lon);
    EXPECT_EQ(z.zoneHours, c.hours);
    EXPECT_EQ(z.zoneSign, c.sign);
    EXPECT_EQ(z.zoneMinutes, c.minutes);
  }
}

// Each pair straddles one edge by 0.01 degree and shows the edge is inclusive: (-20, 10) is region
// 3 but (-20, 9.99) is 0; longitude 180 stays in region 5 while 180.01 falls to 0, and -179.99 is
// region 2 while -180 is 0.
TEST(TimeZone, RegionBorders) {
  struct Case {
    double lat, lon;
    int region;
  } cases[] = {
      {-0.01, -0.01, 1}, {-80, -179.9, 1},
      {-20, 10, 3},      {-20, 9.99, 0},     {-20, 50, 3},     {-20, 50.01, 0},
      {-20, 113, 4},     {-20, 112.99, 0},   {-20, 154, 4},    {-20, 154.01, 0},
      {-20, 0, 0},  // longitude 0 counts as east
      {10, -50, 2},      {10, -49.99, 0},    {10, -179.99, 2}, {10, -180, 0},
      {10, -30, 6},      {10, -30.01, 0},
      {0, -40, 0},  // latitude 0 counts as north
      {10, 70, 5},       {10, 69.99, 7},     {10, 180, 5},     {10, 180.01, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tz::ZoneRegionFromPosition(c.lat, c.lon), c.region) << c.lat << ", " << c.lon;
  }
}

// Codes are hours * 100 + minutes with the sign, so -330 is minus 3:30; each band includes its
// bound, e.g. above 50 N in region 2, -60 gives -330 but -60.01 gives -400; latitude 50 itself
// uses the "up to 50 N" table, and a point in a region but past its last band, such as (50,
// -125.01), gets 0.
TEST(TimeZone, BandBorders) {
  struct Case {
    double lat, lon;
    int code;
  } cases[] = {
      // region 1
      {-18, -70, -500}, {-18.01, -70, -300}, {-18, -69.99, -300},
      {-25, -50, -400}, {-25.01, -50, -300}, {-25, -50.01, -300},
      // region 2, up to 50 N
      {50, -88, -500}, {50, -88.01, -600}, {50, -108, -600}, {50, -108.01, -700},
      {50, -118, -700}, {50, -118.01, -800}, {50, -125, -800}, {50, -125.01, 0},
      // region 2, above 50 N
      {50.01, -60, -330}, {50.01, -60.01, -400}, {50.01, -65, -400}, {50.01, -65.01, -500},
      {50.01, -90, -500}, {50.01, -90.01, -600}, {50.01, -108, -600}, {50.01, -108.01, -700},
      {50.01, -120, -700}, {50.01, -120.01, -800}, {50.01, -140, -800}, {50.01, -140.01, -900},
      // region 3
      {-10, 21.5, 100}, {-10, 21.51, 200}, {-10, 35, 200}, {-10, 35.01, 300},
      // region 4
      {-30, 130, 800}, {-30, 130.01, 930}, {-30, 145, 930}, {-30, 145.01, 1000},
      // region 5, above 50 N
      {50.01, 110, 700}, {50.01, 110.01, 900}, {50.01, 130, 900}, {50.01, 130.01, 1000},
      {50.01, 143, 1000}, {50.01, 143.01, 1100}, {50.01, 160, 1100}, {50.01, 160.01, 1200},
      {50.01, 179.99, 1200}, {50.01, 180, 0},
      // region 5, 40 to 50 N
      {50, 130, 800}, {50, 130.01, 1100}, {50, 150, 1100}, {50, 150.01, 0}, {40, 100, 800},
      // region 5, 30 to 40 N
      {39.99, 124.99, 800}, {39.99, 125, 900}, {39.99, 150, 900}, {39.99, 150.01, 0},
      {30, 100, 800},
      // region 5, 21 to 30 N
      {29.99, 90, 530}, {29.99, 90.01, 800}, {29.99, 125, 800}, {29.99, 125.01, 0},
      {21, 80, 530},
      // region 5, below 21 N
      {20.99, 95, 530}, {20.99, 95.01, 700}, {20.99, 110, 700}, {20.99, 110.01, 0},
      // region 7
      {34.99, 5, 0}, {34.99, 5.01, 100}, {34.99, 25, 100}, {34.99, 25.01, 300},
      {34.99, 60, 300}, {34.99, 60.01, 0},
      {35, 20, 100}, {35, 20.01, 200}, {35, 30, 200}, {35, 30.01, 300},
      {35, 52, 300}, {35, 52.01, 500},
  };
  // The position is streamed on failure because this loop sets no scoped trace.
  for (const auto& c : cases) {
    EXPECT_EQ(SignedCode(tz::ZoneOffsetFromPosition(c.lat, c.lon)), c.code)
        << c.lat << ", " << c.lon;
  }
}

// Hours and minutes wrap while seconds pass through; dayShift is +1 past midnight and -1 before
// it; e.g. +5:30 at 20:45 gives 25 h 75 min, so 26 h 15 min, then 2:15 with dayShift 1, and -5:00
// at 4:59 gives 23:59 with dayShift -1.
TEST(TimeZone, LocalTimeWrapsHoursAndMinutes) {
  struct Case {
    double lat, lon;
    int h, m, s;
    int localH, localM, dayShift;
  } cases[] = {
      {24.78, 121.0, 23, 10, 5, 7, 10, 1},  // +8:00
      {24.78, 121.0, 15, 59, 0, 23, 59, 0},
      {24.78, 121.0, 16, 0, 0, 0, 0, 1},
      {28.6, 77.2, 23, 50, 0, 5, 20, 1},  // +5:30
      {28.6, 77.2, 20, 45, 0, 2, 15, 1},
      {28.6, 77.2, 23, 40, 0, 5, 10, 1},
      {28.6, 77.2, 10, 0, 0, 15, 30, 0},
      {40.7, -74.0, 3, 0, 0, 22, 0, -1},  // -5:00
      {40.7, -74.0, 5, 0, 0, 0, 0, 0},
      {40.7, -74.0, 4, 59, 0, 23, 59, -1},
      {53.0, -58.0, 2, 10, 0, 22, 40, -1},  // -3:30: hour wraps to 23, borrow makes 22
      {53.0, -58.0, 3, 30, 0, 0, 0, 0},
      {40.0, -40.0, 12, 34, 56, 12, 34, 0},  // no region: UTC
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lon << " " << c.h << ":" << c.m);
    // The time fields are int8_t, so the test values, all under 60, are narrowed explicitly.
    const tz::LocalTime t = tz::ComputeLocalTime(static_cast<int8_t>(c.h), static_cast<int8_t>(c.m),
                                                 static_cast<int8_t>(c.s), c.lat, c.lon);
    EXPECT_EQ(t.localHour, c.localH);
    EXPECT_EQ(t.localMinute, c.localM);
    EXPECT_EQ(t.localSecond, c.s);
    EXPECT_EQ(t.dayShift, c.dayShift);
  }
}

// The 99:99:99 time must come back unchanged with no day shift at every place tried, including the
// +5:30 and -3:30 offsets.
TEST(TimeZone, PlaceholderTimeIsNeverShifted) {
  for (auto [lat, lon] : {std::pair{24.78, 121.0}, {28.6, 77.2}, {53.0, -58.0}}) {
    const tz::LocalTime t = tz::ComputeLocalTime(99, 99, 99, lat, lon);
    EXPECT_EQ(t.localHour, 99);
    EXPECT_EQ(t.localMinute, 99);
    EXPECT_EQ(t.localSecond, 99);
    EXPECT_EQ(t.dayShift, 0);
  }
}

}  // namespace
