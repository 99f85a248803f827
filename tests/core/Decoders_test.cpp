#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nmea/Checksum.h"
#include "nmea/FieldRules.h"
#include "nmea/LineAssembler.h"
#include "nmea/Satellite.h"

namespace {

struct LastDispatch : nmea::LineSink {
  nmea::Dispatch last = nmea::Dispatch::NotDecoded;
  int lines = 0;
  void LineCompleted(const char*, std::size_t) override { ++lines; }
  void LineDispatched(nmea::Dispatch d) override { last = d; }
};

std::string WithChecksum(const std::string& body) {
  char hex[2];
  nmea::HexByte(nmea::XorOf(body.data() + 1, body.data() + body.size()), hex);
  return body + "*" + std::string(hex, 2);
}

// One line through the poll tick's path: assembly, checksum gate, flag,
// decoder. A line ending in "*hh" gets its true checksum there.
nmea::Dispatch Feed(CSatellite& sat, const std::string& line) {
  LastDispatch sink;
  const bool seal = line.size() >= 3 && line.compare(line.size() - 3, 3, "*hh") == 0;
  const std::string bytes = (seal ? WithChecksum(line.substr(0, line.size() - 3)) : line) + "\r\n";
  nmea::AssembleBytes(sat, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), sink);
  EXPECT_EQ(sink.lines, 1) << line;
  return sink.last;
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

TEST(FieldRules, KnotsAndMagneticCourse) {
  EXPECT_DOUBLE_EQ(nmea::KnotsToKmh(10.0), 18.52);
  EXPECT_DOUBLE_EQ(nmea::KnotsToKmh(0.89), 1.64828);
  EXPECT_DOUBLE_EQ(nmea::MagneticCourse(10, 15), 355);
  EXPECT_DOUBLE_EQ(nmea::MagneticCourse(10, -15), 25);
  EXPECT_DOUBLE_EQ(nmea::MagneticCourse(359, -15), 374);  // not reduced below 360
}

// --- comma scan --------------------------------------------------------------

TEST(CommaScan, EntriesCountAndLimits) {
  struct Case {
    std::string line;
    std::vector<int> entries;
    std::size_t length;
  };
  std::vector<int> forty;
  for (int p = 6; p < 6 + 29; ++p) forty.push_back(p);
  const Case cases[] = {
      {"$GPGGA,1,2*7F", {6, 8, 10}, 13},
      {"$GPGGA,1,2", {6, 8}, 10},  // no '*': the last field has no closing entry
      {"$GPGGA,1*2,3", {6, 8}, 12},  // only the first '*' counts
      {"$GPGGA" + std::string(40, ','), forty, 46},  // the table holds 29
      {"$" + std::string(249, 'x') + std::string(10, ','), {250, 251, 252, 253, 254, 255}, 260},
      {"$" + std::string(254, 'x') + "*", {255}, 256},
      {"$" + std::string(255, 'x') + "*", {}, 257},  // '*' beyond position 255
      {"$GPGSV,1,2,3,4,5,6,7*8,9", {6, 8, 10, 12, 14, 16, 18, 20}, 24},
      {std::string("$GPGGA,1\0,2,3", 13), {6}, 8},  // the line ends at its NUL
      {"", {}, 0},
  };
  // In the line buffer the scan reads words; any other line byte by byte.
  for (const bool inLineBuffer : {true, false}) {
    for (const auto& c : cases) {
      CSatellite sat;
      char other[CSatellite::LineCapacity] = {};
      char* buf = inLineBuffer ? sat.lineBuf : other;
      std::memcpy(buf, c.line.data(), c.line.size());
      const std::string where = c.line + (inLineBuffer ? " (lineBuf)" : "");
      EXPECT_EQ(sat.ScanCommas(buf, 20), c.length) << where;
      ASSERT_EQ(sat.commaCount, c.entries.size()) << where;
      for (std::size_t k = 0; k < c.entries.size(); ++k)
        EXPECT_EQ(sat.commaPos[k], c.entries[k]) << where << " entry " << k + 1;
      for (std::size_t k = c.entries.size(); k < 20 && k < CSatellite::CommaEntries; ++k)
        EXPECT_EQ(sat.commaPos[k], 1) << where << " preset entry " << k + 1;
    }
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
  LastDispatch sink;
  for (std::size_t at = 0; at < capture.size(); at += 7)  // ticks of 7 bytes
    nmea::AssembleBytes(sat, reinterpret_cast<const uint8_t*>(capture.data()) + at,
                        std::min<std::size_t>(7, capture.size() - at), sink);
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
  LastDispatch sink;
  const std::string bytes = "$GPGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.0,2.0,3.0$GPGSA,A,2\r\n";
  nmea::AssembleBytes(sat, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), sink);
  EXPECT_EQ(sink.last, nmea::Dispatch::GSA);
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

// Every decoder on lines built from separators, digits, signs and NULs:
// nothing may be written past the line's end, and the record's invariants hold.
TEST(HostileLines, RandomLinesStayInsideTheLine) {
  static constexpr char kAlphabet[] = ",,,,**$0123456789.-+ANSWEV\0";
  static const char* const kKinds[] = {"$GPGGA", "$GPGSA", "$GPGSV", "$GPRMC"};
  std::mt19937 rng(20240611);
  CSatellite sat;
  char other[CSatellite::LineCapacity];
  for (int n = 0; n < 4000; ++n) {
    char* buf = n % 8 < 4 ? sat.lineBuf : other;  // words in lineBuf, bytes elsewhere
    std::memset(buf, 'Z', CSatellite::LineCapacity);
    const std::size_t length = 6 + rng() % 400;
    std::memcpy(buf, kKinds[n % 4], 6);
    for (std::size_t i = 6; i < length; ++i) buf[i] = kAlphabet[rng() % (sizeof kAlphabet - 1)];
    buf[length] = '\0';
    const std::string before(buf, CSatellite::LineCapacity);
    void (CSatellite::*decode[])(char*) = {&CSatellite::DecodeGGA, &CSatellite::DecodeGSA,
                                           &CSatellite::DecodeGSV, &CSatellite::DecodeRMC};
    (sat.*decode[n % 4])(buf);
    const std::size_t end = strnlen(before.data(), CSatellite::LineCapacity);
    ASSERT_EQ(std::string(buf + end, CSatellite::LineCapacity - end), before.substr(end)) << n;
    for (std::size_t i = 0; i < end; ++i)
      ASSERT_TRUE(buf[i] == before[i] || (buf[i] == '\0' && (before[i] == ',' || before[i] == '*')))
          << n << " at " << i;
    ASSERT_LE(sat.commaCount, CSatellite::CommaEntries);
    int used = 0;
    for (uint8_t p : sat.usedPrn) used += p != 0;
    ASSERT_EQ(sat.usedCount, used);
  }
}

}  // namespace
