#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ReceivePath.h"
#include "TestKit.h"
#include "nmea/FieldRules.h"
#include "nmea/Dispatch.h"
#include "nmea/Satellite.h"

namespace {

// One line through the poll tick's path: framing, checksum gate, flag,
// decoder. A line ending in "*hh" gets its true checksum there.
nmea::Dispatch Feed(CSatellite& sat, const std::string& line) {
  testkit::ReceivePath sink(sat);
  const bool seal = line.size() >= 3 && line.compare(line.size() - 3, 3, "*hh") == 0;
  sink.Feed(seal ? testkit::Sentence(line.substr(1, line.size() - 4)) : line + "\r\n");
  EXPECT_EQ(sink.lines.size(), 1u) << line;
  return sink.dispatched.empty() ? nmea::Dispatch::NotDecoded : sink.dispatched.back();
}

void FeedAll(CSatellite& sat, const std::vector<std::string>& lines) {
  for (const auto& l : lines) Feed(sat, l);
}

template <typename T, std::size_t N>
std::vector<int> Ints(const T (&a)[N]) {
  return std::vector<int>(a, a + N);
}

// --- field reading rules -----------------------------------------------------

long Int(const std::string& s) { return nmea::ReadInteger(s.data(), s.data() + s.size()); }
double Dec(const std::string& s) { return nmea::ReadDecimal(s.data(), s.data() + s.size()); }

TEST(FieldRules, IntegerRule) {
  struct {
    const char* text;
    long expected;
  } cases[] = {
      {"08", 8},     {"-12", -12}, {"+5", 5},         {" 42", 42},     {"123456.000", 123456},
      {"12ab", 12},  {"", 0},      {"-", 0},          {"abc", 0},      {"257", 257},
      {"A", 0},      {" ", 0},     {"+", 0},          {"7", 7},        {"1.8", 1},
      {"99999999999999999999999", LONG_MAX},          {"-99999999999999999999999", LONG_MIN},
      {"999999999999999999", 999999999999999999},      {"9999999999999999999", LONG_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(Int(c.text), c.expected) << c.text;
  const char digits[] = "12345";
  EXPECT_EQ(nmea::ReadInteger(digits, digits + 2), 12);  // stops at the field's end
}

TEST(FieldRules, DecimalsReadAsWritten) {
  struct {
    const char* text;
    double expected;
  } cases[] = {
      {"7", 7.0},           {"1", 1.0},
      {"12.34", 12.34},     {"123.45", 123.45},
      {"-12.3", -12.3},     {"+1.5", 1.5},
      {"4807.038", 4807.038},  // three decimals
      {"2447.12345", 2447.12345},  // five decimals
      {"2447.1234", 2447.1234},
      {"12.", 12.0},        {".5", 0.5},
      {"-.25", -0.25},      {" 3.5", 3.5},
      {"", 0.0},            {"-", 0.0},
      {"M", 0.0},           {"1e5", 1.0},
      {"12.3.4", 12.3},     {"0.1000000000000000000000000001", 0.1},
      {"12345678901234567890.5", 12345678901234567890.5},
      {"1234567.89012345", 1234567.89012345},  {"12345678.9012345", 12345678.9012345},
  };
  for (const auto& c : cases) EXPECT_EQ(Dec(c.text), c.expected) << c.text;
  EXPECT_FALSE(std::signbit(Dec("-0.0")));
  const char text[] = "12.34";
  EXPECT_EQ(nmea::ReadDecimal(text, text + 4), 12.3);  // stops at the field's end
}

TEST(FieldRules, DegreesCutToSixDecimals) {
  struct {
    double raw;
    double degrees;
  } cases[] = {
      {2447.1234, 24.785389},   // extended precision lands just below 24.785390
      {2447.5, 24.791666},      // cut, not rounded
      {3747.0876, 37.784793},
      {-2447.5, -24.791666},
      {0.01, 0.000166},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(nmea::DegreesFromRaw(c.raw), c.degrees) << c.raw;
}

// The degrees of a raw value as the extended-precision formula gives them,
// which every shortcut must match exactly.
double ExtendedDegrees(double raw) {
  const long double x = raw * 0.01L;
  const long double whole = std::trunc(x);
  const long double degrees = whole + (x - whole) * 5 * (1.0L / 3);
  return static_cast<double>(std::trunc(degrees * 1000000) * 0.000001L);
}

TEST(FieldRules, DegreesMatchTheExtendedFormula) {
  // Equal as numbers: a tiny negative value may give -0 here and +0 there.
  const auto same = [](double raw) { return nmea::DegreesFromRaw(raw) == ExtendedDegrees(raw); };
  // Every four-decimal position of some whole degrees (a third of them are
  // exact millionths, where the extended rounding decides), read as the
  // decoder reads them.
  for (const int degrees : {0, 1, 47, 99, 100, 179}) {
    for (int tenThousandths = 0; tenThousandths < 600000; ++tenThousandths) {
      char text[16];
      const int n = std::snprintf(text, sizeof text, "%d%02d.%04d", degrees, tenThousandths / 10000,
                                  tenThousandths % 10000);
      const double raw = nmea::ReadDecimal(text, text + n);
      ASSERT_TRUE(same(raw)) << text;
    }
  }
  // Random positions with one to eight decimals, and values near the edges
  // of a degree, of a minute and of the range taken the short way.
  std::mt19937_64 rng(19);
  for (int i = 0; i < 300000; ++i) {
    char text[32];
    const int decimals = 1 + static_cast<int>(rng() % 8);
    const auto fraction =
        static_cast<long long>(rng() % 100000000) / static_cast<long long>(std::pow(10, 8 - decimals));
    const int n = std::snprintf(text, sizeof text, "%d%02d.%0*lld", static_cast<int>(rng() % 180),
                                static_cast<int>(rng() % 60), decimals, fraction);
    const double raw = nmea::ReadDecimal(text, text + n);
    ASSERT_TRUE(same(raw)) << text;
  }
  for (const double edge : {0.01, 1e-9, 1e-7, 1.1e-7, 5e-324, 0.0, -0.0, 100.0, 99.99999999, 100.00000001,
                            4800.0, 4759.9999999999, 4800.0000000001, 17959.99999999, 999999.99, 1e6,
                            1e6 - 1e-9, 1000000.5, 1e15, 1e300, -2447.5, -4800.0, -1e-7, 1e-7 * 3}) {
    EXPECT_TRUE(same(edge)) << edge;
    EXPECT_TRUE(same(std::nextafter(edge, 0.0))) << edge;
    EXPECT_TRUE(same(std::nextafter(edge, 1e308))) << edge;
  }
}

TEST(FieldRules, KnotsAndMagneticCourse) {
  EXPECT_DOUBLE_EQ(nmea::KnotsToKmh(10.0), 18.52);
  EXPECT_DOUBLE_EQ(nmea::KnotsToKmh(0.89), 1.64828);
  EXPECT_DOUBLE_EQ(nmea::MagneticCourse(10, 15), 355);
  EXPECT_DOUBLE_EQ(nmea::MagneticCourse(10, -15), 25);
  EXPECT_DOUBLE_EQ(nmea::MagneticCourse(359, -15), 374);  // not reduced below 360
}

// --- the fields the decoders see ---------------------------------------------

// The decoders see a line's separators (its commas, then its first '*')
// before its first NUL and at positions up to 255; a field whose closing
// separator lies beyond is absent.
TEST(FieldLimits, ClosingSeparatorDecidesWhatIsRead) {
  // Field 1 padded to pad characters: the separators closing satellites
  // used, altitude and geoid separation stand at 20, 26 and 33 + pad.
  const std::string tail = ",2,3,4,5,6,07,8,9.5,M,10.5,M,,";
  struct Case {
    std::string name;
    std::string line;
    int satsUsed;
    double altitude, geoidSep;
  };
  auto padded = [&](int pad) { return "$GPGGA," + std::string(pad, 'x') + tail; };
  const Case cases[] = {
      {"all in reach", padded(0), 7, 9.5, 10.5},
      {"geoid closed at 255", padded(222), 7, 9.5, 10.5},
      {"geoid closed at 256", padded(223), 7, 9.5, 0},
      {"altitude closed at 255", padded(229), 7, 9.5, 0},
      {"altitude closed at 256", padded(230), 7, 0, 0},
      {"satellites closed at 255", padded(235), 7, 0, 0},
      {"satellites closed at 256", padded(236), 0, 0, 0},
      {"no '*': the last field is not closed", "$GPGGA,1,2,3,4,5,6,07,8,9.5,M,10.5", 7, 9.5, 0},
      {"'*' closes a field", "$GPGGA,1,2,3,4,5,6,07,8,9.5*M,10.5,M", 7, 9.5, 0},
      {"only the first '*' is a separator", "$GPGGA,1,2,3,4,5,6,07,8*9.5*M,10.5,M", 7, 0, 0},
      {"a NUL ends the line", std::string("$GPGGA,1,2,3,4,5,6,07,8,9.5\0,M,10.5,M,,", 39), 7, 0, 0},
      {"a NUL inside a field", std::string("$GPGGA,1,2,3,4,5,6,07,8,9\0.5,M,10.5,M,,", 39), 7, 0, 0},
  };
  for (int pad : {0, 222, 223, 229, 230, 235, 236}) {  // the fixture is what it claims
    const std::string line = padded(pad);
    ASSERT_EQ(line.find(",8,"), 20u + pad);
    ASSERT_EQ(line.find(",M,"), 26u + pad);
    ASSERT_EQ(line.rfind(",M,,"), 33u + pad);
  }
  for (const auto& c : cases) {
    CSatellite sat;
    sat.satsUsed = 99;
    sat.altitude = sat.geoidSep = 99;
    ASSERT_EQ(Feed(sat, c.line), nmea::Dispatch::GGA) << c.name;
    EXPECT_EQ(sat.satsUsed, c.satsUsed) << c.name;
    EXPECT_DOUBLE_EQ(sat.altitude, c.altitude) << c.name;
    EXPECT_DOUBLE_EQ(sat.geoidSep, c.geoidSep) << c.name;
  }
}

// --- GGA ---------------------------------------------------------------------

TEST(DecodeGGA, SatellitesAltitudeGeoid) {
  struct {
    const char* line;
    int satsUsed;
    double altitude, geoidSep;
  } cases[] = {
      {"$GPGGA,030721.000,3747.0876,S,17518.8934,E,1,08,1.1,60.1,M,23.7,M,,0000*7D", 8, 60.1, 23.7},
      {"$GPGGA,1,2,3,4,5,6,07,8,,M,-34.0,M,,", 7, 0, -34.0},
      {"$GPGGA,1,2,3,4,5,6,,8,-12.3,M,,M,,", 0, -12.3, 0},
      {"$GPGGA,1,2,3,4,5,6,12,8,123.45,M,7,M,,", 12, 123.45, 7},
      {"$GPGGA,1,2,3,4,5,6,5,8,1000", 5, 0, 0},  // too few fields: the rest absent
      {"$GPGGA", 0, 0, 0},
  };
  for (const auto& c : cases) {
    CSatellite sat;
    sat.altitude = sat.geoidSep = 99;
    sat.satsUsed = 99;
    ASSERT_EQ(Feed(sat, c.line), nmea::Dispatch::GGA) << c.line;
    EXPECT_EQ(sat.satsUsed, c.satsUsed) << c.line;
    EXPECT_DOUBLE_EQ(sat.altitude, c.altitude) << c.line;
    EXPECT_DOUBLE_EQ(sat.geoidSep, c.geoidSep) << c.line;
  }
}

// --- GSA ---------------------------------------------------------------------

TEST(DecodeGSA, FixTypeUsedPrnsAndDops) {
  struct {
    const char* line;
    char fixType;
    std::vector<int> usedPrn;
    int usedCount;
    double pdop, hdop, vdop;
  } cases[] = {
      {"$GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5*33", '3',
       {17, 28, 6, 1, 30, 20, 26, 13, 0, 0, 0, 0}, 8, 1.8, 1.1, 1.5},
      {"$GPGSA,A,2,05,32,47,120,,,,,,,,,2.5,1,2.25*hh", '2',
       {5, 32, 47, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, 2.5, 1.0, 2.25},
      {"$GPGSA,A,3,257,0,33,48,1,,,,,,,,,,", '3', {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 2, 0, 0, 0},
      // Empty mode field: the comma after the fix type is taken as the fix type.
      {"$GPGSA,,3,04,,,,,,,,,,,,1.0,1.0,1.0*hh", ',', {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1, 1, 1},
      // No '*': VDOP has no closing separator and is absent.
      {"$GPGSA,A,1,,,,,,,,,,,,,9.9,9.8,9.7", '1', std::vector<int>(12, 0), 0, 9.9, 9.8, 0},
      // The last PRN is read up to its end even without a closing separator.
      {"$GPGSA,A,3,05,07", '3', {5, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    CSatellite sat;
    std::fill(std::begin(sat.usedPrn), std::end(sat.usedPrn), 99);
    ASSERT_EQ(Feed(sat, c.line), nmea::Dispatch::GSA) << c.line;
    EXPECT_EQ(sat.fixType, c.fixType) << c.line;
    EXPECT_EQ(Ints(sat.usedPrn), c.usedPrn) << c.line;
    EXPECT_EQ(sat.usedCount, c.usedCount) << c.line;
    EXPECT_DOUBLE_EQ(sat.pdop, c.pdop) << c.line;
    EXPECT_DOUBLE_EQ(sat.hdop, c.hdop) << c.line;
    EXPECT_DOUBLE_EQ(sat.vdop, c.vdop) << c.line;
  }
}

// --- GSV ---------------------------------------------------------------------

const std::vector<std::string> kTwelveInView = {
    "$GPGSV,3,1,12,17,72,207,32,28,59,095,31,06,35,347,25,01,29,132,23*7B",
    "$GPGSV,3,2,12,30,23,011,29,20,17,069,20,26,09,293,23,13,07,304,10*7C",
    "$GPGSV,3,3,12,11,12,132,04,08,38,008,,02,35,348,,03,14,091,*73",
};

TEST(DecodeGSV, FullCycleFillsSlotsAndStatus) {
  CSatellite sat;
  Feed(sat, "$GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5*33");
  FeedAll(sat, kTwelveInView);
  EXPECT_EQ(sat.satsInView, 12);
  EXPECT_EQ(Ints(sat.prn), (std::vector<int>{17, 28, 6, 1, 30, 20, 26, 13, 11, 8, 2, 3}));
  EXPECT_EQ(Ints(sat.elevation), (std::vector<int>{72, 59, 35, 29, 23, 17, 9, 7, 12, 38, 35, 14}));
  EXPECT_EQ(Ints(sat.azimuth),
            (std::vector<int>{207, 95, 347, 132, 11, 69, 293, 304, 132, 8, 348, 91}));
  EXPECT_EQ(Ints(sat.snr), (std::vector<int>{32, 31, 25, 23, 29, 20, 23, 10, 4, 0, 0, 0}));
  EXPECT_EQ(Ints(sat.satStatus), (std::vector<int>{3, 3, 3, 3, 3, 3, 3, 3, 1, 0, 0, 0}));
}

TEST(DecodeGSV, ShrinkingCycleKeepsOldSlotsUntilItsLastMessage) {
  CSatellite sat;
  Feed(sat, "$GPGSA,A,3,01,02,10,,,,,,,,,,1.8,1.1,1.5");
  FeedAll(sat, kTwelveInView);
  const std::vector<int> oldStatus = Ints(sat.satStatus);

  Feed(sat, "$GPGSV,3,1,10,01,10,010,11,02,20,020,12,03,30,030,13,04,40,040,14*hh");
  Feed(sat, "$GPGSV,3,2,10,05,50,050,15,06,60,060,16*hh");  // two satellites
  EXPECT_EQ(Ints(sat.prn), (std::vector<int>{1, 2, 3, 4, 5, 6, 0, 0, 11, 8, 2, 3}));
  EXPECT_EQ(Ints(sat.snr), (std::vector<int>{11, 12, 13, 14, 15, 16, 0, 0, 4, 0, 0, 0}));
  EXPECT_EQ(sat.elevation[6], 0);
  EXPECT_EQ(sat.azimuth[7], 0);
  EXPECT_EQ(Ints(sat.satStatus), oldStatus);  // no status before the last message

  Feed(sat, "$GPGSV,3,3,10,09,05,090,19,10,15,100,00*hh");
  EXPECT_EQ(Ints(sat.prn), (std::vector<int>{1, 2, 3, 4, 5, 6, 0, 0, 9, 10, 0, 0}));
  // PRN 10 is used though its SNR is 0; slots 6 and 7 (PRN 0) are not.
  EXPECT_EQ(Ints(sat.satStatus), (std::vector<int>{3, 3, 1, 1, 1, 1, 0, 0, 1, 3, 0, 0}));
  for (int i = 10; i < 12; ++i) {
    EXPECT_EQ(sat.prn[i] + sat.snr[i] + sat.satStatus[i] + sat.azimuth[i] + sat.elevation[i], 0)
        << "slot " << i;
  }
}

TEST(DecodeGSV, FewSatellitesInViewClearTheRest) {
  CSatellite sat;
  FeedAll(sat, kTwelveInView);
  Feed(sat, "$GPGSV,2,1,05,01,10,010,11,02,20,020,12,03,30,030,13,04,40,040,14*hh");
  Feed(sat, "$GPGSV,2,2,05,05,50,050,15*hh");
  EXPECT_EQ(sat.satsInView, 5);
  EXPECT_EQ(Ints(sat.prn), (std::vector<int>{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Ints(sat.satStatus), (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
  for (int i = 5; i < 12; ++i) EXPECT_EQ(sat.elevation[i] + sat.azimuth[i] + sat.snr[i], 0);

  Feed(sat, "$GPGSV,1,1,,");  // satellites in view absent: 0, every slot cleared
  EXPECT_EQ(sat.satsInView, 0);
  EXPECT_EQ(Ints(sat.prn), std::vector<int>(12, 0));
}

TEST(DecodeGSV, MessagesBeyondThreeWriteNoSlot) {
  CSatellite sat;
  Feed(sat, "$GPGSA,A,3,17,,,,,,,,,,,,1.8,1.1,1.5");
  FeedAll(sat, {
                   "$GPGSV,4,1,13,17,72,207,32,28,59,095,31,06,35,347,25,01,29,132,23*hh",
                   "$GPGSV,4,2,13,30,23,011,29,20,17,069,20,26,09,293,23,13,07,304,10*hh",
                   "$GPGSV,4,3,13,11,12,132,04,08,38,008,,02,35,348,,03,14,091,*hh",
               });
  EXPECT_EQ(Ints(sat.satStatus), std::vector<int>(12, 0));  // total 4: no end yet
  const std::vector<int> prns = Ints(sat.prn);

  Feed(sat, "$GPGSV,4,4,13,33,10,100,20*hh");
  EXPECT_EQ(sat.satsInView, 13);
  EXPECT_EQ(Ints(sat.prn), prns);
  EXPECT_EQ(Ints(sat.satStatus), (std::vector<int>{3, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}));

  // Message numbers of two digits select no slots either.
  Feed(sat, "$GPGSV,12,10,45,33,10,100,20*hh");
  Feed(sat, "$GPGSV,12,12,45,34,10,100,20*hh");
  EXPECT_EQ(Ints(sat.prn), prns);
}

// --- RMC ---------------------------------------------------------------------

TEST(DecodeRMC, TimeAndDate) {
  struct {
    const char* line;
    int hour, minute, second, day, month, year;
  } cases[] = {
      {"$GPRMC,123456.000,A,,,,,,,070706,,", 12, 34, 56, 7, 7, 6},
      {"$GPRMC,030721.000,A,3747.0876,S,17518.8934,E,0.89,181.39,311214,,,A*71", 3, 7, 21, 31, 12,
       14},
      {"$GPRMC,235959,V,,,,,,,010100,,", 23, 59, 59, 1, 1, 0},
      {"$GPRMC,,V,,,,,,,,,", 99, 99, 99, 99, 99, 99},
      {"$GPRMC", 99, 99, 99, 99, 99, 99},
  };
  for (const auto& c : cases) {
    CSatellite sat;
    ASSERT_EQ(Feed(sat, c.line), nmea::Dispatch::RMC) << c.line;
    EXPECT_EQ((std::vector<int>{sat.utcHour, sat.utcMinute, sat.utcSecond}),
              (std::vector<int>{c.hour, c.minute, c.second}))
        << c.line;
    EXPECT_EQ((std::vector<int>{sat.day, sat.month, sat.year}),
              (std::vector<int>{c.day, c.month, c.year}))
        << c.line;
  }
}

TEST(DecodeRMC, Position) {
  struct {
    const char* line;
    double latRaw, latDeg, lonRaw, lonDeg;
  } cases[] = {
      {"$GPRMC,1,A,2447.5000,N,12100.0000,E,,,,,", 2447.5, 24.791666, 12100.0, 121.0},
      {"$GPRMC,1,A,2447.5000,S,12130.0000,W,,,,,", -2447.5, -24.791666, -12130.0, -121.499999},
      {"$GPRMC,1,A,2447.1234,N,00030.0000,W,,,,,", 2447.1234, 24.785389, -30.0, -0.499999},
      {"$GPRMC,1,A,4807.038,N,01131.000,E,,,,,", 4807.038, 48.117299, 1131.0, 11.516666},
      {"$GPRMC,1,A,2447.12345,N,12100.00005,E,,,,,", 2447.12345, 24.785390, 12100.00005, 121.0},
      // Status V: the position is still decoded.
      {"$GPRMC,1,V,0100.0000,N,00100.0000,E,,,,,", 100.0, 1.0, 100.0, 1.0},
      // Empty fields keep the last position; a zero keeps the degrees unsigned.
      {"$GPRMC,1,A,,N,00000.0000,W,,,,,", 10.0, 20.0, 0.0, 40.0},
  };
  for (const auto& c : cases) {
    CSatellite sat;
    sat.latRaw = 10;
    sat.latDeg = 20;
    sat.lonRaw = 30;
    sat.lonDeg = 40;
    ASSERT_EQ(Feed(sat, c.line), nmea::Dispatch::RMC) << c.line;
    EXPECT_DOUBLE_EQ(sat.latRaw, c.latRaw) << c.line;
    EXPECT_DOUBLE_EQ(sat.latDeg, c.latDeg) << c.line;
    EXPECT_DOUBLE_EQ(sat.lonRaw, c.lonRaw) << c.line;
    EXPECT_DOUBLE_EQ(sat.lonDeg, c.lonDeg) << c.line;
  }
}

TEST(DecodeRMC, StatusSpeedCourseVariation) {
  struct {
    const char* line;
    int valid;
    double speedKmh, course, magVariation, magCourse;
  } cases[] = {
      {"$GPRMC,1,A,,,,,10.0,10.0,1,15.0,E", 1, 18.52, 10, 15, 355},
      {"$GPRMC,1,A,,,,,10,10.0,1,15.0,W", 1, 18.52, 10, -15, 25},
      {"$GPRMC,1,V,,,,,0.89,181.39,1,,W,A*hh", 0, 1.64828, 181.39, 0, 181.39},
      {"$GPRMC,1,X,,,,,,,1,,", 0, 0, 0, 0, 0},
      {"$GPRMC,1,,,,,,7,350.25,1,-20.5,E", 0, 12.964, 350.25, -20.5, 370.75},
  };
  for (const auto& c : cases) {
    CSatellite sat;
    sat.speedKmh = sat.course = sat.magVariation = sat.magCourse = 99;
    ASSERT_EQ(Feed(sat, c.line), nmea::Dispatch::RMC) << c.line;
    EXPECT_EQ(sat.rmcValid, c.valid) << c.line;
    EXPECT_DOUBLE_EQ(sat.speedKmh, c.speedKmh) << c.line;
    EXPECT_DOUBLE_EQ(sat.course, c.course) << c.line;
    EXPECT_DOUBLE_EQ(sat.magVariation, c.magVariation) << c.line;
    EXPECT_DOUBLE_EQ(sat.magCourse, c.magCourse) << c.line;
  }
}

// --- through the receive path ------------------------------------------------

TEST(DecodeThroughAssembly, OneEpochOfARealReceiver) {
  const std::string capture =
      "$GPGGA,030721.000,3747.0876,S,17518.8934,E,1,08,1.1,60.1,M,23.7,M,,0000*7D\r\n"
      "$GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5*33\r\n"
      "$GPGSV,3,1,12,17,72,207,32,28,59,095,31,06,35,347,25,01,29,132,23*7B\r\n"
      "$GPGSV,3,2,12,30,23,011,29,20,17,069,20,26,09,293,23,13,07,304,10*7C\r\n"
      "$GPGSV,3,3,12,11,12,132,04,08,38,008,,02,35,348,,03,14,091,*73\r\n"
      "$GPRMC,030721.000,A,3747.0876,S,17518.8934,E,0.89,181.39,311214,,,A*71\r\n";
  CSatellite sat;
  testkit::ReceivePath(sat).Feed(capture, 7);  // ticks of 7 bytes
  EXPECT_TRUE(nmea::AllSentencesSeen(sat));
  EXPECT_EQ(sat.satsUsed, 8);
  EXPECT_EQ(sat.fixType, '3');
  EXPECT_EQ(sat.usedCount, 8);
  EXPECT_EQ(Ints(sat.satStatus), (std::vector<int>{3, 3, 3, 3, 3, 3, 3, 3, 1, 0, 0, 0}));
  EXPECT_EQ(sat.rmcValid, 1);
  EXPECT_DOUBLE_EQ(sat.latRaw, -3747.0876);
  EXPECT_DOUBLE_EQ(sat.latDeg, -37.784793);
  EXPECT_DOUBLE_EQ(sat.lonRaw, 17518.8934);
  EXPECT_NEAR(sat.lonDeg, 175.31489, 1.5e-6);
  EXPECT_DOUBLE_EQ(sat.speedKmh, 0.89 * 1.852);
  EXPECT_EQ(sat.day, 31);
}

TEST(DecodeThroughAssembly, RestartedLineLeavesNothingBehind) {
  CSatellite sat;
  testkit::ReceivePath sink(sat);
  sink.Feed("$GPGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.0,2.0,3.0$GPGSA,A,2\r\n");
  EXPECT_EQ(sink.dispatched, std::vector<nmea::Dispatch>{nmea::Dispatch::GSA});
  EXPECT_EQ(sat.fixType, '2');
  EXPECT_EQ(sat.usedCount, 0);
  EXPECT_EQ(sat.pdop, 0);
  for (char c : sat.lineBuf) ASSERT_EQ(c, 0);
}

TEST(DecodeThroughAssembly, WrongChecksumIsNotDecoded) {
  CSatellite sat;
  Feed(sat, "$GPRMC,030721.000,A,3747.0876,S,17518.8934,E,0.89,181.39,311214,,,A*71");
  const std::string corrupted = "$GPRMC,030722.000,A,9947.0876,S,17518.8934,E,0.89,181.39,311214,,,A*71";
  EXPECT_EQ(Feed(sat, corrupted), nmea::Dispatch::Rejected);
  EXPECT_EQ(sat.utcSecond, 21);
  EXPECT_DOUBLE_EQ(sat.latRaw, -3747.0876);

  CSatellite fresh;
  EXPECT_EQ(Feed(fresh, "$GPGGA,1,2,3,4,5,6,08,8,60.1,M,,M,,*00"), nmea::Dispatch::Rejected);
  EXPECT_EQ(fresh.ggaSeen, 0);
  EXPECT_EQ(fresh.satsUsed, 0);
}

// --- hostile lines -----------------------------------------------------------

TEST(HostileLines, ScanStopsAtTheLimitsAndTheLineEnd) {
  CSatellite sat;
  // Fields whose closing separator lies beyond position 255 are absent.
  Feed(sat, "$GPGGA," + std::string(260, 'x') + ",1,2,3,4,5,07,8,9.5,M,10.5,M,,*hh");
  EXPECT_EQ(sat.ggaSeen, 1);
  EXPECT_EQ(sat.satsUsed, 0);
  EXPECT_EQ(sat.altitude, 0);
  // Forty fields: those within the table are read, the rest ignored.
  std::string many = "$GPGSA,A,3";
  for (int i = 1; i <= 40; ++i) many += "," + std::to_string(i);
  Feed(sat, many);
  EXPECT_EQ(sat.usedCount, 12);
  EXPECT_DOUBLE_EQ(sat.pdop, 13);
  EXPECT_DOUBLE_EQ(sat.vdop, 15);
  // Bytes after a NUL are not part of the line.
  Feed(sat, std::string("$GPGGA,1,2,3,4,5,6\0,08,1.0,545.4,M,46.9,M,,", 44));
  EXPECT_EQ(sat.satsUsed, 0);
  EXPECT_EQ(sat.altitude, 0);
  Feed(sat, std::string("$GPGSA,\0A,3,05,07", 17));
  EXPECT_EQ(sat.fixType, '\0');
  EXPECT_EQ(sat.usedCount, 0);
}

// The members that the decoder of each kind writes, and the rest of the
// record, as text: kind 0 GGA, 1 GSA, 2 GSV, 3 RMC, 4 everything else.
std::string Members(const CSatellite& s, int kind) {
  std::ostringstream o;
  o.precision(17);
  auto list = [&o](const auto& values) {
    for (const auto v : values) o << +v << ' ';
  };
  switch (kind) {
    case 0:
      o << s.satsUsed << ' ' << s.altitude << ' ' << s.geoidSep;
      break;
    case 1:
      o << +s.fixType << ' ' << +s.usedCount << ' ' << s.pdop << ' ' << s.hdop << ' ' << s.vdop << ' ';
      list(s.usedPrn);
      break;
    case 2:
      o << s.satsInView << ' ';
      for (const auto& slots :
           {Ints(s.prn), Ints(s.elevation), Ints(s.azimuth), Ints(s.snr), Ints(s.satStatus)})
        list(slots);
      break;
    case 3:
      list(std::vector<int>{s.utcHour, s.utcMinute, s.utcSecond, s.day, s.month, s.year, s.rmcValid});
      list(std::vector<double>{s.latRaw, s.lonRaw, s.latDeg, s.lonDeg, s.speedKmh, s.course,
                               s.magVariation, s.magCourse});
      break;
    default:
      list(std::vector<int>{s.lineActive, s.lineLength, s.selectedPort, s.localHour, s.localMinute,
                            s.localSecond});
  }
  return o.str();
}

std::string Record(const CSatellite& s) {
  std::string all;
  for (int kind = 0; kind <= 4; ++kind) all += Members(s, kind) + "| ";
  return all + std::to_string(s.ggaSeen) + std::to_string(s.gsaSeen) + std::to_string(s.gsvSeen) +
         std::to_string(s.rmcSeen);
}

// Hands line to the dispatch as the framer hands over a line that lies
// whole in a chunk: in a buffer of exactly its length, so that a read past
// it shows under the address sanitizer, and checks that neither the line
// nor the record's line buffer is written. The same line followed by more
// text (as in a chunk) must decode to the same record.
nmea::Dispatch Dispatch(CSatellite& sat, const std::string& line) {
  CSatellite followed = sat;
  const std::string chunk = line + "\r\n$GPGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.0,2.0,3.0*00\r\n";
  const nmea::Dispatch kindFollowed = nmea::DispatchLine(followed, chunk.data(), line.size());
  const std::unique_ptr<char[]> held(new char[line.size()]);
  std::memcpy(held.get(), line.data(), line.size());
  const std::string before(sat.lineBuf, sizeof sat.lineBuf);
  const nmea::Dispatch kind = nmea::DispatchLine(sat, held.get(), line.size());
  EXPECT_EQ(std::string(held.get(), line.size()), line) << "the line was written";
  EXPECT_EQ(std::string(sat.lineBuf, sizeof sat.lineBuf), before) << "the line buffer was written";
  EXPECT_EQ(kindFollowed, kind) << "the text after the line was read";
  EXPECT_EQ(Record(followed), Record(sat)) << "the text after the line was read";
  return kind;
}

// Every decoder on lines built from separators, digits, signs and NULs, as
// the dispatch hands them over: the line is only read, and only as far as
// its first NUL; a decoder writes its own members and no others; a refused
// line changes nothing; the record's invariants hold.
TEST(HostileLines, RandomLinesStayInsideTheLine) {
  static constexpr char kAlphabet[] = ",,,,**$0123456789.-+ANSWEV\0";
  static const char* const kKinds[] = {"GPGGA", "GPGSA", "GPGSV", "GPRMC"};
  static const nmea::Dispatch kDispatch[] = {nmea::Dispatch::GGA, nmea::Dispatch::GSA,
                                             nmea::Dispatch::GSV, nmea::Dispatch::RMC};
  std::mt19937 rng(20240611);
  CSatellite sat;
  int decoded = 0, refused = 0, cut = 0, sealedLines = 0;
  for (int n = 0; n < 4000; ++n) {
    const int kind = n % 4;
    std::string body = kKinds[kind];
    const std::size_t length = 5 + rng() % 400;
    // Half the lines have no NUL and carry their true checksum at their
    // first '*'.
    const bool withNul = n % 8 < 4;
    while (body.size() < length) body += kAlphabet[rng() % (sizeof kAlphabet - (withNul ? 1 : 2))];
    const std::size_t star = body.find('*');
    const bool sealed = !withNul && star != std::string::npos && star + 2 < body.size();
    if (sealed) body = testkit::SentenceLine(body.substr(0, star)) + body.substr(star + 3);
    sealedLines += sealed;
    const std::string line = sealed ? body : "$" + body;

    sat.ggaSeen = sat.gsaSeen = sat.gsvSeen = sat.rmcSeen = 0;
    const CSatellite start = sat;
    const nmea::Dispatch got = Dispatch(sat, line);
    const std::string where = std::to_string(n) + ": " + line;
    if (got == nmea::Dispatch::Rejected) {
      ASSERT_FALSE(sealed) << where;
      ASSERT_EQ(Record(sat), Record(start)) << where;
      ++refused;
      continue;
    }
    ASSERT_EQ(got, kDispatch[kind]) << where;
    ++decoded;
    for (int other = 0; other <= 4; ++other) {
      if (other == kind) continue;
      ASSERT_EQ(Members(sat, other), Members(start, other)) << where << " kind " << other;
    }
    const uint8_t CSatellite::*seen[] = {&CSatellite::ggaSeen, &CSatellite::gsaSeen,
                                         &CSatellite::gsvSeen, &CSatellite::rmcSeen};
    for (int k = 0; k < 4; ++k) ASSERT_EQ(sat.*seen[k], k == kind ? 1 : 0) << where;

    // Cut at its first NUL, the line decodes to the same record.
    const std::size_t nul = line.find('\0');
    if (nul != std::string::npos && nul >= 6) {
      CSatellite shorter = start;
      ASSERT_EQ(Dispatch(shorter, line.substr(0, nul)), got) << where;
      ASSERT_EQ(Record(shorter), Record(sat)) << where;
      ++cut;
    }

    int used = 0;
    for (const uint8_t p : sat.usedPrn) {
      ASSERT_TRUE(p == 0 || p <= 32 || p == 47) << where;
      used += p != 0;
    }
    ASSERT_EQ(sat.usedCount, used) << where;
    for (int i = 0; i < CSatellite::Slots; ++i) {
      ASSERT_TRUE(sat.satStatus[i] == 0 || sat.satStatus[i] == 1 || sat.satStatus[i] == 3) << where;
      if (sat.satStatus[i] == 3) {
        ASSERT_NE(std::find(std::begin(sat.usedPrn), std::end(sat.usedPrn), sat.prn[i]),
                  std::end(sat.usedPrn)) << where;
      }
    }
  }
  // The mix reached every branch above.
  EXPECT_GT(decoded, 1000);
  EXPECT_GT(refused, 100);
  EXPECT_GT(cut, 100);
  EXPECT_GT(sealedLines, 1000);
}

}  // namespace
