#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TestKit.h"
#include "gnss/GnssView.h"
#include "nmea/Dispatch.h"
#include "session/ReceiverSession.h"

namespace {

using gnss::GnssView;
using gnss::Quality;
using gnss::System;

// A line ending in "*hh" gets its true checksum.
std::string Sealed(const std::string& line) {
  if (line.size() < 3 || line.compare(line.size() - 3, 3, "*hh") != 0) return line;
  return testkit::SentenceLine(line.substr(1, line.size() - 4));
}

gnss::Sentence Feed(GnssView& view, const std::string& line) {
  const std::string sealed = Sealed(line);
  return view.FeedLine(sealed.data(), sealed.size());
}

void FeedAll(GnssView& view, const std::vector<std::string>& lines) {
  for (const auto& l : lines) Feed(view, l);
}

// "G05" style names of the satellites in view, used ones marked with '*'.
std::string Sky(const GnssView& view) {
  std::string out;
  for (const auto& s : view.Satellites()) {
    if (!out.empty()) out += ' ';
    out += gnss::SystemLetter(s.id.system);
    out += std::to_string(s.id.svid);
    if (s.used) out += '*';
  }
  return out;
}

TEST(GnssSystems, NumberingConventions) {
  using gnss::Talker;
  struct {
    Talker talker;
    int systemId;
    long number;
    System system;
    int svid;  // 0: none
  } cases[] = {
      {Talker::GP, 0, 5, System::GPS, 5},         {Talker::GP, 0, 33, System::SBAS, 120},
      {Talker::GP, 0, 64, System::SBAS, 151},     {Talker::GP, 0, 131, System::SBAS, 131},
      {Talker::GN, 0, 65, System::GLONASS, 1},    {Talker::GN, 0, 96, System::GLONASS, 32},
      {Talker::GP, 0, 193, System::QZSS, 1},      {Talker::GP, 0, 202, System::QZSS, 10},
      {Talker::GN, 0, 219, System::BeiDou, 19},   {Talker::GN, 0, 305, System::Galileo, 5},
      {Talker::GN, 0, 463, System::BeiDou, 63},   {Talker::GL, 0, 70, System::GLONASS, 6},
      {Talker::GL, 0, 7, System::GLONASS, 7},     {Talker::GA, 0, 36, System::Galileo, 36},
      {Talker::GA, 0, 301, System::Galileo, 1},   {Talker::GA, 0, 102, System::Galileo, 2},   {Talker::GB, 0, 63, System::BeiDou, 63},
      {Talker::GB, 0, 219, System::BeiDou, 19},   {Talker::GQ, 0, 2, System::QZSS, 2},
      {Talker::GQ, 0, 194, System::QZSS, 2},      {Talker::GI, 0, 14, System::NavIC, 14},
      {Talker::GN, 1, 12, System::GPS, 12},       {Talker::GN, 2, 80, System::GLONASS, 16},
      {Talker::GN, 3, 11, System::Galileo, 11},   {Talker::GN, 4, 37, System::BeiDou, 37},
      {Talker::GN, 5, 3, System::QZSS, 3},        {Talker::GN, 6, 9, System::NavIC, 9},
      // Numbers no convention claims.
      {Talker::GP, 0, 0, System::GPS, 0},         {Talker::GP, 0, 97, System::GPS, 0},
      {Talker::GA, 0, 37, System::GPS, 0},        {Talker::GI, 0, 15, System::GPS, 0},
      {Talker::GN, 0, 1000, System::GPS, 0},      {Talker::GN, 4, 64, System::GPS, 0},
  };
  for (const auto& c : cases) {
    const auto id = gnss::IdentifySatellite(c.talker, c.systemId, c.number);
    EXPECT_EQ(id.svid, c.svid) << int(c.talker) << " " << c.systemId << " " << c.number;
    if (c.svid != 0) {
      EXPECT_EQ(id.system, c.system) << c.number;
    }
  }
  EXPECT_EQ(gnss::TalkerOf('B', 'D'), Talker::GB);
  EXPECT_EQ(gnss::TalkerOf('Q', 'Z'), Talker::GQ);
  EXPECT_EQ(gnss::TalkerOf('P', 'G'), Talker::Other);
  std::string letters;
  for (int s = 0; s < gnss::kSystemCount; ++s) letters += gnss::SystemLetter(System(s));
  EXPECT_EQ(letters, "GRECJIS");
}

TEST(GnssFix, GgaAndRmcOfAnyTalker) {
  for (const char* talker : {"GP", "GN", "GL", "GA", "GB", "BD"}) {
    GnssView view;
    const std::string t = talker;
    FeedAll(view, {"$" + t + "GGA,123519.25,4807.0382470,N,01131.0004,W,2,08,0.9,545.4,M,46.9,M,,*hh",
                   "$" + t + "RMC,123519.25,A,4807.0382470,N,01131.0004,W,022.4,084.4,230394,003.1,W*hh"});
    const auto& f = view.CurrentFix();
    EXPECT_TRUE(f.valid) << talker;
    EXPECT_DOUBLE_EQ(f.lat, 48 + 7.038247 / 60) << talker;
    EXPECT_DOUBLE_EQ(f.lon, -(11 + 31.0004 / 60)) << talker;
    EXPECT_DOUBLE_EQ(f.altMSL, 545.4);
    EXPECT_DOUBLE_EQ(f.geoidSep, 46.9);
    EXPECT_EQ(f.mode, 3);
    EXPECT_EQ(f.quality, Quality::DGPS);
    EXPECT_EQ(f.satsUsed, 8);
    EXPECT_DOUBLE_EQ(f.hdop, 0.9);
    EXPECT_DOUBLE_EQ(f.speedKmh, 22.4 * 1.852);
    EXPECT_DOUBLE_EQ(f.course, 84.4);
    char text[32];
    gnss::FormatUtc(f.time, text);
    EXPECT_STREQ(text, "1994-03-23 12:35:19.25");
    gnss::FormatIso8601(f.time, text);
    EXPECT_STREQ(text, "1994-03-23T12:35:19.250Z");
  }
}

// The same position text read again gives the same degrees; a change of
// hemisphere, of a last digit or of the field's length is read anew.
TEST(GnssFix, PositionsReadAgainFollowEveryChange) {
  struct Case {
    const char* lat;
    const char* ns;
    const char* lon;
    const char* ew;
    double expectLat, expectLon;
  };
  const Case cases[] = {
      {"4807.038", "N", "01131.000", "E", 48 + 7.038 / 60, 11 + 31.0 / 60},
      {"4807.038", "S", "01131.000", "W", -(48 + 7.038 / 60), -(11 + 31.0 / 60)},
      {"4807.039", "S", "01131.000", "W", -(48 + 7.039 / 60), -(11 + 31.0 / 60)},
      {"4807.0390", "S", "01131.00", "W", -(48 + 7.039 / 60), -(11 + 31.0 / 60)},
      {"4807.0390", "N", "01131.00", "E", 48 + 7.039 / 60, 11 + 31.0 / 60},
      {"4807.0390", "X", "01131.00", "E", NAN, NAN},
      {"4807.0390", "N", "01131.00", "E", 48 + 7.039 / 60, 11 + 31.0 / 60},
  };
  GnssView view;
  int second = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lat) + c.ns + " " + c.lon + c.ew);
    char t[16];
    std::snprintf(t, sizeof t, "1200%02d", second++);
    const std::string pos = std::string(c.lat) + "," + c.ns + "," + c.lon + "," + c.ew;
    // GGA and RMC of one epoch send the same position.
    FeedAll(view, {"$GPGGA," + std::string(t) + "," + pos + ",1,08,0.9,545.4,M,46.9,M,,*hh",
                   "$GPRMC," + std::string(t) + ",A," + pos + ",0.0,0.0,151226,,,A*hh"});
    const auto& f = view.CurrentFix();
    if (std::isnan(c.expectLat)) {
      EXPECT_FALSE(f.valid);
      EXPECT_TRUE(std::isnan(f.lat));
      continue;
    }
    EXPECT_TRUE(f.valid);
    EXPECT_DOUBLE_EQ(f.lat, c.expectLat);
    EXPECT_DOUBLE_EQ(f.lon, c.expectLon);
  }
}

// DOPs (one span of three fields), HDOP and the geoid separation follow a
// change of any one character of their text, at any length, and absent
// fields stay absent.
TEST(GnssFix, DecimalsReadAgainFollowEveryCharacter) {
  const std::vector<std::string> dopSpans = {
      "1,2,3",           "1.5,0.9,1.2",          "1.5,,1.2",         "10.55,20.66,30.77",
      "0.99,0.54,0.83",  "100.555,200.666,300.777", "1000.5555,2000.6666,3000.7777",
  };
  GnssView view;
  int second = 0;
  const auto next = [&] {
    char t[16];
    std::snprintf(t, sizeof t, "12%04d", second++);
    return std::string(t);
  };
  for (const std::string& base : dopSpans) {
    for (std::size_t at = 0; at <= base.size(); ++at) {
      std::string span = base;
      if (at < span.size()) {
        if (span[at] == ',' || span[at] == '.') continue;
        span[at] = span[at] == '9' ? '1' : static_cast<char>(span[at] + 1);
      }
      SCOPED_TRACE(span);
      FeedAll(view, {"$GPRMC," + next() + ",A,4807.038,N,01131.000,E,,,010124,,*hh",
                     "$GPGSA,A,3,05,12,,,,,,,,,,," + span + "*hh"});
      std::vector<std::string> fields;
      for (std::size_t from = 0, comma;; from = comma + 1) {
        comma = span.find(',', from);
        fields.push_back(span.substr(from, comma - from));
        if (comma == std::string::npos) break;
      }
      const double dops[] = {view.CurrentFix().pdop, view.CurrentFix().hdop, view.CurrentFix().vdop};
      for (int k = 0; k < 3; ++k) {
        if (fields[k].empty()) continue;  // an absent DOP leaves the last one
        EXPECT_EQ(dops[k], std::stod(fields[k])) << k;
      }
    }
  }
  // HDOP and geoid separation alone, one to eight characters.
  for (const char* const base : {"1", "0.9", "12.5", "-29.5", "123.456", "1234.567"}) {
    for (std::size_t at = 0; at <= std::strlen(base); ++at) {
      std::string text = base;
      if (at < text.size()) {
        if (!std::isdigit(static_cast<unsigned char>(text[at]))) continue;
        text[at] = text[at] == '9' ? '1' : static_cast<char>(text[at] + 1);
      }
      SCOPED_TRACE(text);
      const std::string hdop = text[0] == '-' ? text.substr(1) : text;
      Feed(view, "$GPGGA," + next() + ",4807.038,N,01131.000,E,1,08," + hdop + ",545.4,M," + text + ",M,,*hh");
      EXPECT_EQ(view.CurrentFix().hdop, std::stod(hdop));
      EXPECT_EQ(view.CurrentFix().geoidSep, std::stod(text));
    }
  }
}

TEST(GnssFix, InvalidFixesHoldNoPosition) {
  struct {
    const char* line;
    Quality quality;
    uint8_t mode;
  } cases[] = {
      {"$GPGGA,123519,4807.038,N,01131.000,E,0,00,,,M,,M,,*hh", Quality::NoFix, 1},
      {"$GNGGA,123519,4807.038,N,01131.000,E,,00,,,M,,M,,*hh", Quality::NoFix, 1},
      {"$GNRMC,123519,V,4807.038,N,01131.000,E,0.0,,230394,,,N*hh", Quality::NoFix, 1},
      {"$GNRMC,123519,A,4807.038,N,01131.000,E,0.0,,230394,,,N*hh", Quality::NoFix, 1},
      {"$GNGNS,123519,4807.038,N,01131.000,E,NNN,00,,,,,*hh", Quality::NoFix, 1},
      // Valid, but the position is malformed or incomplete.
      {"$GPGGA,123519,4807.038,,01131.000,E,1,04,,,M,,M,,*hh", Quality::NoFix, 1},
      {"$GPGGA,123519,48x7.038,N,01131.000,E,1,04,,,M,,M,,*hh", Quality::NoFix, 1},
      {"$GPGGA,123519,4867.038,N,01131.000,E,1,04,,,M,,M,,*hh", Quality::NoFix, 1},
  };
  for (const auto& c : cases) {
    GnssView view;
    Feed(view, "$GPGGA,123518,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*hh");
    ASSERT_TRUE(view.CurrentFix().valid);
    Feed(view, c.line);
    const auto& f = view.CurrentFix();
    EXPECT_FALSE(f.valid) << c.line;
    EXPECT_TRUE(std::isnan(f.lat) && std::isnan(f.lon) && std::isnan(f.altMSL)) << c.line;
    EXPECT_EQ(f.quality, c.quality) << c.line;
    EXPECT_EQ(f.mode, c.mode) << c.line;
    EXPECT_EQ(f.time.second, 19) << c.line;  // the time still counts
  }
}

// Simulated output: RMC says V, GGA of the same epoch quality 8. The epoch
// stays invalid; the next one decides afresh.
TEST(GnssFix, InvalidWinsWithinTheEpoch) {
  GnssView view;
  FeedAll(view, {"$GPRMC,125128,V,3854.5087,N,07726.4523,W,0.0,0.0,241011,10.5,W,S*hh",
                 "$GPGGA,125128,3854.5087,N,07726.4523,W,8,10,2.0,268.8,M,-33.9,M,,*hh"});
  EXPECT_FALSE(view.CurrentFix().valid);
  EXPECT_TRUE(std::isnan(view.CurrentFix().lat));
  EXPECT_EQ(view.CurrentFix().mode, 1);
  Feed(view, "$GPGGA,125129,3854.5087,N,07726.4523,W,8,10,2.0,268.8,M,-33.9,M,,*hh");
  EXPECT_TRUE(view.CurrentFix().valid);
  EXPECT_EQ(view.CurrentFix().quality, Quality::Simulator);
}

// An invalid GGA, then a valid RMC of the next epoch: a valid fix with a
// position and no altitude is 2D, not "no fix".
TEST(GnssFix, ValidRmcAfterAnInvalidGgaIsTwoD) {
  GnssView view;
  FeedAll(view, {"$GPGGA,120325,4221.4394,N,01321.9948,E,0,00,,,M,,M,,*58",
                 "$GPRMC,120326,A,4221.3871,N,01322.0800,E,000.0,000.0,150305,001.4,E*77"});
  const auto& f = view.CurrentFix();
  EXPECT_TRUE(f.valid);
  EXPECT_EQ(f.mode, 2);
  EXPECT_NEAR(f.lat, 42 + 21.3871 / 60, 1e-9);
  EXPECT_TRUE(std::isnan(f.altMSL));
  // The next GGA brings the altitude back, and with it 3D.
  Feed(view, "$GPGGA,120327,4221.3871,N,01322.0800,E,1,05,1.2,95.0,M,45.0,M,,*hh");
  EXPECT_EQ(view.CurrentFix().mode, 3);
  // Invalid again: no fix, whatever the RMC of the same epoch says.
  FeedAll(view, {"$GPGGA,120328,,,,,0,00,,,M,,M,,*hh",
                 "$GPRMC,120328,A,4221.3871,N,01322.0800,E,000.0,000.0,150305,001.4,E*hh"});
  EXPECT_FALSE(view.CurrentFix().valid);
  EXPECT_EQ(view.CurrentFix().mode, 1);
}

// GGA and RMC of one epoch giving different fix kinds: the more precise
// stands, whichever comes first; the next epoch decides afresh.
TEST(GnssFix, MorePreciseKindOfTheEpochStands) {
  const auto gga = [](int second, char quality) {
    return "$GNGGA,12000" + std::to_string(second) + ",4807.038,N,01131.000,E," + quality +
           ",12,0.5,545.4,M,46.9,M,1.0,0000*hh";
  };
  const auto rmc = [](int second, char mode) {
    return "$GNRMC,12000" + std::to_string(second) + ",A,4807.038,N,01131.000,E,0.0,,010124,,," + mode + "*hh";
  };
  struct {
    std::vector<std::string> lines;
    Quality quality;
  } cases[] = {
      {{gga(0, '4'), rmc(0, 'D')}, Quality::RtkFixed},
      {{gga(0, '5'), rmc(0, 'D')}, Quality::RtkFloat},
      {{gga(0, '4'), rmc(0, 'A')}, Quality::RtkFixed},
      {{rmc(0, 'D'), gga(0, '4')}, Quality::RtkFixed},
      {{gga(0, '2'), rmc(0, 'R')}, Quality::RtkFixed},
      {{gga(0, '5'), rmc(0, 'R')}, Quality::RtkFixed},
      {{gga(0, '1'), rmc(0, 'D')}, Quality::DGPS},
      {{gga(0, '4'), rmc(1, 'D')}, Quality::DGPS},  // another epoch
  };
  for (const auto& c : cases) {
    GnssView view;
    FeedAll(view, c.lines);
    EXPECT_TRUE(view.CurrentFix().valid) << c.lines[0] << " " << c.lines[1];
    EXPECT_EQ(view.CurrentFix().quality, c.quality) << c.lines[0] << " " << c.lines[1];
  }
}

// HDOP, geoid separation and satellites used describe a fix: an invalid GGA
// does not set them, and they go with the fix they came with.
TEST(GnssFix, InvalidFixHasNoHdopGeoidOrSatellitesUsed) {
  const std::string valid = "$GNGGA,184040.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*hh";
  struct {
    std::vector<std::string> lines;
  } cases[] = {
      {{"$GNGGA,184041.00,,,,,0,04,28.92,,,,,,*75"}},
      {{valid, "$GNGGA,184041.00,,,,,0,04,28.92,,,,,,*75"}},
      {{valid, "$GNGGA,184041.00,4807.038,N,01131.000,E,0,04,28.92,545.4,M,46.9,M,,*hh"}},
      {{valid, "$GNRMC,184041.00,V,,,,,,,010124,,,N*hh"}},
      {{valid, "$GNGNS,184041.00,,,,,NN,04,28.92,,,,,V*hh"}},
  };
  for (const auto& c : cases) {
    GnssView view;
    FeedAll(view, c.lines);
    const auto& f = view.CurrentFix();
    EXPECT_FALSE(f.valid) << c.lines.back();
    EXPECT_TRUE(std::isnan(f.hdop)) << c.lines.back();
    EXPECT_TRUE(std::isnan(f.geoidSep)) << c.lines.back();
    EXPECT_EQ(f.satsUsed, -1) << c.lines.back();
    // The next valid fix brings its own.
    Feed(view, "$GNGGA,184042.00,4807.038,N,01131.000,E,1,07,1.1,545.4,M,46.8,M,,*hh");
    EXPECT_DOUBLE_EQ(view.CurrentFix().hdop, 1.1);
    EXPECT_DOUBLE_EQ(view.CurrentFix().geoidSep, 46.8);
    EXPECT_EQ(view.CurrentFix().satsUsed, 7);
  }
  // A valid RMC of the next epoch keeps the valid GGA's.
  GnssView view;
  FeedAll(view, {valid, "$GNRMC,184041.00,A,4807.038,N,01131.000,E,0.0,,010124,,,A*hh"});
  EXPECT_DOUBLE_EQ(view.CurrentFix().hdop, 0.9);
  EXPECT_EQ(view.CurrentFix().satsUsed, 8);
}

TEST(GnssFix, QualityFromGgaDigitsAndGnsLetters) {
  const Quality byDigit[] = {Quality::NoFix,    Quality::GPS,           Quality::DGPS,
                             Quality::PPS,      Quality::RtkFixed,      Quality::RtkFloat,
                             Quality::DeadReckoning, Quality::Manual, Quality::Simulator};
  for (int q = 0; q <= 8; ++q) {
    GnssView view;
    Feed(view, "$GNGGA,1,4807.038,N,01131.000,E," + std::to_string(q) + ",08,0.9,545.4,M,46.9,M,,*hh");
    EXPECT_EQ(view.CurrentFix().quality, byDigit[q]) << q;
  }
  const std::pair<const char*, Quality> letters[] = {
      {"AN", Quality::GPS},   {"NDN", Quality::DGPS},        {"P", Quality::PPS},
      {"R", Quality::RtkFixed}, {"NF", Quality::RtkFloat}, {"E", Quality::DeadReckoning},
      {"M", Quality::Manual}, {"S", Quality::Simulator},     {"NN", Quality::NoFix}};
  for (const auto& [mode, quality] : letters) {
    GnssView view;
    Feed(view, std::string("$GNGNS,112257.00,3844.24011,N,00908.43828,W,") + mode +
                   ",14,0.8,33.6,52.0,,,V*hh");
    EXPECT_EQ(view.CurrentFix().quality, quality) << mode;
    EXPECT_EQ(view.CurrentFix().valid, quality != Quality::NoFix) << mode;
  }
}

TEST(GnssFix, AbsentFieldsStayAbsent) {
  GnssView view;
  Feed(view, "$GPRMC,,A,4807.038,N,01131.000,E,,,,,*hh");
  const auto& f = view.CurrentFix();
  EXPECT_TRUE(f.valid);
  EXPECT_FALSE(f.time.HasTime());
  EXPECT_FALSE(f.time.HasDate());
  EXPECT_TRUE(std::isnan(f.speedKmh));
  EXPECT_TRUE(std::isnan(f.course));
  EXPECT_TRUE(std::isnan(f.altMSL));
  EXPECT_TRUE(std::isnan(f.hdop) && std::isnan(f.pdop) && std::isnan(f.vdop));
  EXPECT_TRUE(std::isnan(f.sigmaLat));
  EXPECT_EQ(f.satsUsed, -1);
  EXPECT_EQ(f.mode, 2);  // a position without altitude
  char text[32];
  EXPECT_EQ(gnss::FormatIso8601(f.time, text), 0u);
  gnss::FormatUtc(f.time, text);
  EXPECT_STREQ(text, "---------- --:--:--");
}

TEST(GnssFix, GstVtgZda) {
  GnssView view;
  FeedAll(view, {
                    "$GNGGA,235959.50,4807.038,N,01131.000,E,4,12,0.5,545.4,M,46.9,M,1.0,0000*hh",
                    "$GNGST,235959.50,0.95,1.8,1.2,45.0,1.1,1.5,2.3*hh",
                    "$GNVTG,054.7,T,034.4,M,005.5,N,010.2,K,D*hh",
                    "$GNZDA,235959.50,31,12,2023,00,00*hh",
                    "$GNGGA,000000.50,4807.038,N,01131.000,E,4,12,0.5,545.4,M,46.9,M,1.0,0000*hh",
                });
  const auto& f = view.CurrentFix();
  EXPECT_DOUBLE_EQ(f.sigmaLat, 1.1);
  EXPECT_DOUBLE_EQ(f.sigmaLon, 1.5);
  EXPECT_DOUBLE_EQ(f.sigmaAlt, 2.3);
  EXPECT_DOUBLE_EQ(f.speedKmh, 10.2);
  EXPECT_DOUBLE_EQ(f.course, 54.7);
  EXPECT_EQ(f.quality, Quality::RtkFixed);
  char text[32];
  gnss::FormatUtc(f.time, text, 1);
  EXPECT_STREQ(text, "2024-01-01 00:00:00.5");  // midnight passed before the next date
  Feed(view, "$GNZDA,235960.25,31,12,2016,00,00*hh");  // a leap second
  gnss::FormatUtc(view.CurrentFix().time, text, 3);
  EXPECT_STREQ(text, "2016-12-31 23:59:60.250");
  Feed(view, "$GNZDA,000000.25,01,01,2017,00,00*hh");
  gnss::FormatUtc(view.CurrentFix().time, text, 0);
  EXPECT_STREQ(text, "2017-01-01 00:00:00");
}

TEST(GnssFix, ModeFromGsaWhileGsaComes) {
  GnssView view;
  FeedAll(view, {"$GNGGA,120000,4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,*hh",
                 "$GNGSA,A,2,05,07,,,,,,,,,,,2.0,1.5,1.3*hh"});
  EXPECT_EQ(view.CurrentFix().mode, 2);
  EXPECT_DOUBLE_EQ(view.CurrentFix().pdop, 2.0);
  EXPECT_DOUBLE_EQ(view.CurrentFix().hdop, 1.5);
  EXPECT_DOUBLE_EQ(view.CurrentFix().vdop, 1.3);
  // Without GSA for a while, GGA's altitude tells 3D again.
  for (int s = 1; s <= 8; ++s) {
    Feed(view, "$GNGGA,1200" + std::string(s < 10 ? "0" : "") + std::to_string(s) +
                   ",4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,*hh");
  }
  EXPECT_EQ(view.CurrentFix().mode, 3);
}

// GSA tells the mode, and the fix stays valid whatever it says; only a GSA
// of an earlier epoch that saw no fix yields to a fix that came since (the
// first fix after a start).
TEST(GnssFix, ModeFromTheLatestGsa) {
  const std::string gga0 = "$GPGGA,120000,4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,*hh";
  const std::string rmc0 = "$GPRMC,120000,A,4807.038,N,01131.000,E,0.5,90.0,010124,,*hh";
  const std::string gga1 = "$GPGGA,120001,4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,*hh";
  const std::string rmc1 = "$GPRMC,120001,A,4807.038,N,01131.000,E,0.5,90.0,010124,,*hh";
  const std::string noFix = "$GPGSA,A,1,,,,,,,,,,,,,,,*hh";
  const std::string twoD = "$GPGSA,A,2,05,07,09,,,,,,,,,,2.0,1.5,1.3*hh";
  const std::string threeD = "$GPGSA,A,3,05,07,09,11,,,,,,,,,2.0,1.5,1.3*hh";
  struct {
    std::vector<std::string> lines;
    uint8_t mode;
  } cases[] = {
      {{gga0, noFix}, 1},  // this epoch's GSA saw no fix
      {{gga0, noFix, "$GPGSV,1,1,01,05,40,083,46*hh", rmc0}, 1},
      {{noFix, gga1}, 3},  // a fix came since the GSA
      {{gga0, noFix, gga1}, 3},
      {{gga0, noFix, gga1, rmc1}, 3},
      {{gga0, noFix, gga1, threeD}, 3},
      {{gga0, twoD, gga1}, 2},  // GSA's 2D holds into the next epoch
      {{gga0, threeD, gga1, noFix}, 1},
  };
  for (const auto& c : cases) {
    GnssView view;
    FeedAll(view, c.lines);
    std::string trace;
    for (const auto& l : c.lines) trace += l + " ";
    EXPECT_EQ(view.CurrentFix().mode, c.mode) << trace;
    EXPECT_TRUE(view.CurrentFix().valid) << trace;
  }
}

// Speed and course come with RMC or VTG: a receiver that stops sending them
// (or whose RMCs fail the checksum) has no speed a few seconds later, while
// one missing RMC leaves them shown.
TEST(GnssFix, SpeedAndCourseOnlyWhileRmcOrVtgBringsThem) {
  const auto gga = [](int s) {
    return "$GPGGA,12000" + std::to_string(s) + ",4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,*hh";
  };
  const std::string rmc = "$GPRMC,120000,A,4807.038,N,01131.000,E,10.0,90.0,010124,,*hh";
  const std::string vtg = "$GPVTG,45.0,T,,M,5.0,N,9.3,K,A*hh";
  struct {
    const char* name;
    bool withVtg;
    int lastSecond;
    bool speedShown;
  } cases[] = {
      {"one RMC missing", false, 1, true},
      {"RMCs missing for 6 s", false, 6, true},
      {"RMCs missing for 7 s", false, 7, false},
      {"VTG goes on", true, 9, true},
  };
  for (const auto& c : cases) {
    GnssView view;
    FeedAll(view, {gga(0), rmc});
    for (int s = 1; s <= c.lastSecond; ++s) {
      Feed(view, gga(s));
      if (c.withVtg) Feed(view, vtg);
    }
    const auto& f = view.CurrentFix();
    EXPECT_TRUE(f.valid) << c.name;
    EXPECT_EQ(!std::isnan(f.speedKmh), c.speedShown) << c.name;
    EXPECT_EQ(!std::isnan(f.course), c.speedShown) << c.name;
  }
}

// RMC has no altitude: GGA's holds while GGA comes, then the fix is 2D.
TEST(GnssFix, RmcKeepsTheAltitudeOnlyWhileGgaComes) {
  GnssView view;
  FeedAll(view, {"$GNGGA,120000,4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,*hh",
                 "$GNRMC,120001,A,4807.038,N,01131.000,E,,,010124,,*hh"});
  EXPECT_DOUBLE_EQ(view.CurrentFix().altMSL, 545.4);
  EXPECT_EQ(view.CurrentFix().mode, 3);
  for (int s = 2; s <= 9; ++s) {
    Feed(view, "$GNRMC,12000" + std::to_string(s) + ",A,4807.038,N,01131.000,E,,,010124,,*hh");
  }
  EXPECT_TRUE(std::isnan(view.CurrentFix().altMSL));
  EXPECT_EQ(view.CurrentFix().mode, 2);
  EXPECT_TRUE(view.CurrentFix().valid);
}

TEST(GnssSky, GsvWithAndWithoutSignalIds) {
  GnssView view;
  FeedAll(view, {
                    // NMEA 2.x/3.x: no signal ID.
                    "$GPGSV,2,1,05,02,40,083,46,05,17,308,41,12,07,344,39,14,22,228,*hh",
                    "$GPGSV,2,2,05,33,45,191,40*hh",
                    "$GLGSV,1,1,02,65,33,120,35,70,20,220,*hh",
                    // NMEA 4.10+: GPS L5 (signal 8) for the same satellite.
                    "$GPGSV,1,1,01,05,17,308,47,8*hh",
                    "$GAGSV,1,1,02,03,50,100,40,11,10,010,30,7*hh",
                    "$GBGSV,1,1,01,219,,,47,1*hh",
                    "$GQGSV,1,1,01,02,05,042,29,1*hh",
                    "$GIGSV,1,1,01,04,60,180,33,1*hh",
                });
  EXPECT_EQ(Sky(view), "G2 G5 G12 G14 R1 R6 E3 E11 C19 J2 I4 S120");
  const auto sats = view.Satellites();
  const auto& g5 = sats[1];
  ASSERT_EQ(g5.signalCount, 2);
  EXPECT_EQ(g5.signalEntries[0].id, 0);
  EXPECT_EQ(g5.signalEntries[0].cn0, 41);
  EXPECT_EQ(g5.signalEntries[1].id, 8);
  EXPECT_EQ(g5.signalEntries[1].cn0, 47);
  EXPECT_EQ(g5.StrongestCn0(), 47);
  EXPECT_EQ(g5.elevation, 17);
  EXPECT_EQ(g5.azimuth, 308);
  EXPECT_EQ(sats[3].signalEntries[0].cn0, -1);  // G14 not tracked
  EXPECT_EQ(sats[8].elevation, gnss::Satellite::kNoAngle);  // C19 without angles
  EXPECT_STREQ(gnss::SignalName(System::Galileo, sats[6].signalEntries[0].id), "E1-BC");
  EXPECT_EQ(view.InView(System::GPS), 4);
  EXPECT_EQ(view.InView(), 12);
}

TEST(GnssSky, CompleteSequenceReplacesItsTalkerAndSignal) {
  GnssView view;
  FeedAll(view, {
                    "$GPGSV,2,1,05,02,40,083,46,05,17,308,41,12,07,344,39,14,22,228,*hh",
                    "$GPGSV,2,2,05,33,45,191,40*hh",
                    "$GPGSV,1,1,01,05,17,308,47,8*hh",
                    "$GLGSV,1,1,01,65,33,120,35*hh",
                });
  // A new complete GPS sequence without signal ID: 2, 12 and SBAS 33 have
  // gone; 5 keeps its L5 signal; GLONASS is another talker.
  FeedAll(view, {"$GPGSV,1,1,02,05,18,309,42,14,23,229,30*hh"});
  EXPECT_EQ(Sky(view), "G5 G14 R1");
  EXPECT_EQ(view.Satellites()[0].signalCount, 2);
  // An incomplete sequence (message 2 of 2 without message 1) adds but
  // removes nothing.
  FeedAll(view, {"$GPGSV,2,2,05,20,10,100,20*hh"});
  EXPECT_EQ(Sky(view), "G5 G14 G20 R1");
  // An empty sequence empties its group.
  FeedAll(view, {"$GLGSV,1,1,00*hh"});
  EXPECT_EQ(Sky(view), "G5 G14 G20");
}

// Every satellite with its signals as "G5:0/41,8/47", in the view's order.
std::string SkySignals(const GnssView& view) {
  std::string out;
  for (const auto& s : view.Satellites()) {
    if (!out.empty()) out += ' ';
    out += gnss::SystemLetter(s.id.system) + std::to_string(s.id.svid) + ':';
    for (const auto& g : s.Signals())
      out += (&g == s.Signals().data() ? "" : ",") + std::to_string(g.id) + '/' + std::to_string(g.cn0);
  }
  return out;
}

// A sequence's end takes away, at once, satellites spread over the list
// and single signals of others: what stays keeps its order, and later
// reports still reach the right satellite.
TEST(GnssSky, SequenceEndRemovesSignalsAndSatellitesAcrossTheList) {
  GnssView view;
  FeedAll(view, {"$GPGSV,2,1,06,02,40,083,46,05,17,308,41,07,10,100,30,12,07,344,39*hh",
                 "$GPGSV,2,2,06,14,22,228,35,20,30,050,33*hh",
                 "$GPGSV,1,1,03,05,17,308,47,12,07,344,44,20,30,050,42,8*hh",
                 "$GLGSV,1,1,01,65,33,120,35*hh"});
  EXPECT_EQ(SkySignals(view), "G2:0/46 G5:0/41,8/47 G7:0/30 G12:0/39,8/44 G14:0/35 G20:0/33,8/42 R1:0/35");
  // GPS L1 again without 2, 5, 14 and 20: 2 and 14 leave, 5 and 20 keep L5.
  FeedAll(view, {"$GPGSV,1,1,02,07,11,101,31,12,08,345,40*hh"});
  EXPECT_EQ(SkySignals(view), "G5:8/47 G7:0/31 G12:0/40,8/44 G20:8/42 R1:0/35");
  // L5 again with 12 only: 5 and 20 leave, 12 loses nothing.
  FeedAll(view, {"$GPGSV,1,1,01,12,08,345,45,8*hh"});
  EXPECT_EQ(SkySignals(view), "G7:0/31 G12:0/40,8/45 R1:0/35");
  FeedAll(view, {"$GPGSV,1,1,02,07,12,102,32,12,09,346,41*hh", "$GLGSV,1,1,01,65,33,120,36*hh"});
  EXPECT_EQ(SkySignals(view), "G7:0/32 G12:0/41,8/45 R1:0/36");
  EXPECT_EQ(view.Satellites()[1].elevation, 9);
}

// A sequence that reports as many signals as its group held, but not the
// same ones, still ends the signals it did not report: a satellite listed
// twice, or a signal that had to make room for another.
TEST(GnssSky, SequenceEndCountsEachSignalOnce) {
  const struct {
    const char* what;
    std::vector<std::string> sequence;
    const char* sky;
  } cases[] = {
      {"a satellite listed twice", {"$GPGSV,1,1,02,05,17,308,42,05,17,308,43*hh"}, "G5:0/43"},
      {"five signals of one satellite",
       {"$GPGSV,5,1,01,05,17,308,31,0*hh", "$GPGSV,5,2,01,05,17,308,32,1*hh", "$GPGSV,5,3,01,05,17,308,33,2*hh",
        "$GPGSV,5,4,01,05,17,308,34,3*hh", "$GPGSV,5,5,01,05,17,308,35,4*hh"},
       "G5:4/35,1/32,2/33,3/34"},
  };
  for (const auto& c : cases) {
    GnssView view;
    FeedAll(view, {"$GPGSV,1,1,02,05,17,308,40,12,07,344,41*hh"});
    FeedAll(view, c.sequence);
    EXPECT_EQ(SkySignals(view), c.sky) << c.what;
    // The next sequence like the first brings 12 back, and 5 as it was.
    FeedAll(view, {"$GPGSV,1,1,02,05,17,308,40,12,07,344,41*hh"});
    EXPECT_EQ(SkySignals(view), "G5:0/40 G12:0/41") << c.what;
  }
}

// A GSV sequence of talker listing (number, C/N0) in the order given (C/N0
// -1: empty field).
std::vector<std::string> Sequence(const std::string& talker, const std::vector<std::pair<int, int>>& sats) {
  const int messages = std::max<int>(1, (static_cast<int>(sats.size()) + 3) / 4);
  std::vector<std::string> lines;
  for (int m = 0; m < messages; ++m) {
    std::string line = "$" + talker + "GSV," + std::to_string(messages) + "," + std::to_string(m + 1) + "," +
                       std::to_string(sats.size());
    for (std::size_t k = 4 * m; k < sats.size() && k < 4u * m + 4; ++k) {
      line += "," + std::to_string(sats[k].first) + ",45,180,";
      if (sats[k].second >= 0) line += std::to_string(sats[k].second);
    }
    lines.push_back(line + "*hh");
  }
  return lines;
}

// Satellites coming and going in any order every epoch, four systems apart,
// or the same ones again with new C/N0: the list stays sorted and holds
// exactly the last sequence of each talker, with its C/N0 and the used set,
// whenever it is read (read in between, a list put in order before a change
// must not be shown after it).
TEST(GnssSky, ChurningSkyStaysSortedAndCurrent) {
  struct Talker {
    const char* name;
    char letter;
    int first, last, offset;  // numbers sent, and what svid they mean
  };
  const Talker talkers[] = {{"GP", 'G', 1, 32, 0}, {"GL", 'R', 65, 96, 64}, {"GA", 'E', 1, 36, 0},
                            {"GB", 'C', 1, 63, 0}};
  std::mt19937 random(7);
  GnssView view;
  std::map<std::pair<int, int>, std::string> expected;  // (talker, svid) -> "X12:0/40"
  std::vector<int> last[4];
  for (int epoch = 0; epoch < 200; ++epoch) {
    std::vector<int> usedGps;
    for (int t = 0; t < 4; ++t) {
      const Talker& talker = talkers[t];
      std::vector<int> numbers = last[t];
      if (random() % 3 != 0) {  // else the same satellites, in another order
        numbers.clear();
        for (int n = talker.first; n <= talker.last; ++n) numbers.push_back(n);
        std::shuffle(numbers.begin(), numbers.end(), random);
        numbers.resize(random() % 14);  // none at times
      }
      std::shuffle(numbers.begin(), numbers.end(), random);
      last[t] = numbers;
      std::vector<std::pair<int, int>> sats;
      for (int n : numbers) sats.push_back({n, static_cast<int>(random() % 60) - 10});
      FeedAll(view, Sequence(talker.name, sats));
      for (auto it = expected.begin(); it != expected.end();) it = it->first.first == t ? expected.erase(it) : ++it;
      for (const auto& [n, cn0] : sats) {
        expected[{t, n - talker.offset}] = std::string(1, talker.letter) + std::to_string(n - talker.offset) +
                                           ":0/" + std::to_string(cn0 >= 0 ? cn0 : -1);
        if (t == 0 && random() % 2 == 0) usedGps.push_back(n);
      }
      if (random() % 2 == 0) {  // read between the talkers' sequences
        std::string now;
        for (const auto& entry : expected) now += (now.empty() ? "" : " ") + entry.second;
        ASSERT_EQ(SkySignals(view), now) << "epoch " << epoch << ", talker " << talker.name;
      }
    }
    std::string gsa = "$GPGSA,A,3";
    for (std::size_t k = 0; k < 12; ++k) gsa += "," + (k < usedGps.size() ? std::to_string(usedGps[k]) : "");
    FeedAll(view, {gsa + ",1.8,1.1,1.5*hh"});
    usedGps.resize(std::min<std::size_t>(usedGps.size(), 12));

    std::string want, wantSky;
    for (const auto& [key, text] : expected) {  // sorted as the view sorts: system, then svid
      want += (want.empty() ? "" : " ") + text;
      const bool used = key.first == 0 && std::count(usedGps.begin(), usedGps.end(), key.second) > 0;
      wantSky += (wantSky.empty() ? "" : " ") + text.substr(0, text.find(':')) + (used ? "*" : "");
    }
    ASSERT_EQ(SkySignals(view), want) << "epoch " << epoch;
    ASSERT_EQ(Sky(view), wantSky) << "epoch " << epoch;
    std::vector<gnss::SatelliteId> inPlace;
    view.ForEachSatellite([&inPlace](const gnss::Satellite& s) { inPlace.push_back(s.id); });
    ASSERT_EQ(inPlace.size(), view.Satellites().size());
    for (std::size_t k = 0; k < inPlace.size(); ++k) EXPECT_EQ(inPlace[k], view.Satellites()[k].id);
  }
}

// Some receivers give the signal ID only in a sequence's last message, for
// the second signal of satellites listed before: still one sequence.
TEST(GnssSky, SignalIdOnlyInTheLastMessage) {
  GnssView view;
  FeedAll(view, {"$GPGSV,2,1,05,02,25,260,38,04,15,092,29,06,12,215,44,07,80,136,44*hh",
                 "$GPGSV,2,2,05,09,52,089,31,06,,,43,8*hh"});
  EXPECT_EQ(Sky(view), "G2 G4 G6 G7 G9");
  EXPECT_EQ(view.Satellites()[2].signalCount, 2);
  // The next complete sequence without satellite 4 replaces both signals'
  // reports of that talker.
  FeedAll(view, {"$GPGSV,2,1,04,02,25,260,38,06,12,215,44,07,80,136,44,09,52,089,31*hh",
                 "$GPGSV,2,2,04,06,,,41,8*hh"});
  EXPECT_EQ(Sky(view), "G2 G6 G7 G9");
  EXPECT_EQ(view.Satellites()[1].signalEntries[1].cn0, 41);
}

TEST(GnssSky, SatelliteNotReportedLeavesAfterAFewSeconds) {
  GnssView view;
  FeedAll(view, {"$GPRMC,120000,A,4807.038,N,01131.000,E,,,010124,,*hh",
                 "$GPGSV,1,1,01,05,17,308,41*hh", "$GLGSV,1,1,01,70,17,308,41*hh"});
  for (int s = 1; s <= 10; ++s) {
    const std::string t = "1200" + std::string(s < 10 ? "0" : "") + std::to_string(s);
    Feed(view, "$GPRMC," + t + ",A,4807.038,N,01131.000,E,,,010124,,*hh");
    Feed(view, "$GPGSV,1,1,01,05,17,308,41*hh");  // GLONASS no longer reported
    if (s == 6) {
      EXPECT_EQ(Sky(view), "G5 R6") << "still within the time";
    }
  }
  EXPECT_EQ(Sky(view), "G5");
}

TEST(GnssSky, UsedSetFromOneGsaPerSystem) {
  GnssView view;
  const std::vector<std::string> sky = {
      "$GPGSV,1,1,03,02,40,083,46,05,17,308,41,12,07,344,39*hh",
      "$GLGSV,1,1,02,65,33,120,35,70,20,220,30*hh",
      "$GAGSV,1,1,01,11,10,010,30,7*hh",
  };
  FeedAll(view, sky);
  // NMEA 4.10+: one GSA per system with its system ID.
  FeedAll(view, {"$GNGGA,120000,4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,*hh",
                 "$GNGSA,A,3,02,05,,,,,,,,,,,1.5,0.9,1.2,1*hh",
                 "$GNGSA,A,3,70,,,,,,,,,,,,1.5,0.9,1.2,2*hh",
                 "$GNGSA,A,3,11,,,,,,,,,,,,1.5,0.9,1.2,3*hh"});
  EXPECT_EQ(Sky(view), "G2* G5* G12 R1 R6* E11*");
  EXPECT_EQ(view.Used(System::GPS), 2);
  EXPECT_EQ(view.Used(), 4);
  // Next epoch: a new set.
  FeedAll(view, {"$GNGGA,120001,4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,*hh",
                 "$GNGSA,A,3,12,,,,,,,,,,,,1.5,0.9,1.2,1*hh",
                 "$GNGSA,A,3,65,,,,,,,,,,,,1.5,0.9,1.2,2*hh"});
  EXPECT_EQ(Sky(view), "G2 G5 G12* R1* R6 E11");
  // A GSA for a system already in the run starts a set even without
  // another sentence between.
  Feed(view, "$GNGSA,A,3,02,,,,,,,,,,,,1.5,0.9,1.2,1*hh");
  EXPECT_EQ(Sky(view), "G2* G5 G12 R1 R6 E11");
  // NMEA before 4.10: two GNGSA, the numbers tell the systems.
  FeedAll(view, {"$GNRMC,120002,A,4807.038,N,01131.000,E,,,010124,,*hh",
                 "$GNGSA,A,3,05,12,,,,,,,,,,,1.5,0.9,1.2*hh",
                 "$GNGSA,A,3,65,70,,,,,,,,,,,1.5,0.9,1.2*hh"});
  EXPECT_EQ(Sky(view), "G2 G5* G12* R1* R6* E11");
  // Used before the GSV reports them: the flag follows when they appear.
  FeedAll(view, {"$GNRMC,120003,A,4807.038,N,01131.000,E,,,010124,,*hh",
                 "$GPGSA,A,3,20,,,,,,,,,,,,1.5,0.9,1.2*hh",
                 "$GPGSV,1,1,04,02,40,083,46,05,17,308,41,12,07,344,39,20,10,100,20*hh"});
  EXPECT_EQ(Sky(view), "G2 G5 G12 G20* R1 R6 E11");
  // A satellite used in an earlier set and left out of the new one is not
  // used when it appears, though it was not in view in between.
  FeedAll(view, {"$GNRMC,120004,A,4807.038,N,01131.000,E,,,010124,,*hh",
                 "$GPGSA,A,3,21,,,,,,,,,,,,1.5,0.9,1.2*hh",
                 "$GNRMC,120005,A,4807.038,N,01131.000,E,,,010124,,*hh",
                 "$GPGSA,A,3,12,,,,,,,,,,,,1.5,0.9,1.2*hh",
                 "$GPGSV,2,1,05,02,40,083,46,05,17,308,41,12,07,344,39,20,10,100,20*hh",
                 "$GPGSV,2,2,05,21,30,200,25*hh"});
  EXPECT_EQ(Sky(view), "G2 G5 G12* G20 G21 R1 R6 E11");
}

// The last field of a GSA is a system ID only when it is one hex digit; a
// fourth DOP after VDOP is no system ID, and the DOPs stand after twelve
// satellites whatever follows them.
// A GSA whose satellite list is the same text as the last one's makes the
// same used set only as that one made it: not for another talker, not
// after a run that went on, not after a binary list set the flags.
TEST(GnssSky, SameGsaTextAgainMakesItsOwnSet) {
  const std::vector<std::string> sky = {"$GPGSV,1,1,03,05,17,308,41,07,40,083,46,12,07,344,39*hh",
                                        "$GLGSV,1,1,02,69,33,120,35,76,20,220,30*hh"};
  const std::string gpsGsa = "$GPGSA,A,3,05,12,,,,,,,,,,,1.5,0.9,1.2*hh";
  const auto binarySignals = [](GnssView& view) {
    view.BeginSignals();
    view.TakeSignal({{System::GPS, 7}, 0, 40, 7, true});
    view.EndSignals();
  };
  const struct {
    const char* what;
    std::vector<std::string> first;                // the first GSA's run
    std::function<void(GnssView&)> between;        // then, before the next epoch
    std::string again;                             // the next epoch's GSA
    const char* sky;
  } cases[] = {
      {"the same", {gpsGsa}, nullptr, gpsGsa, "G5* G7 G12* R5 R12"},
      {"another talker", {gpsGsa}, nullptr, "$GLGSA,A,3,05,12,,,,,,,,,,,1.5,0.9,1.2*hh", "G5 G7 G12 R5* R12*"},
      {"a run that went on",
       {"$GNGSA,A,3,05,12,,,,,,,,,,,1.5,0.9,1.2,1*hh", "$GNGSA,A,3,76,,,,,,,,,,,,1.5,0.9,1.2,2*hh"},
       nullptr,
       "$GNGSA,A,3,05,12,,,,,,,,,,,1.5,0.9,1.2,1*hh",
       "G5* G7 G12* R5 R12"},
      {"binary signals that set the flags",
       {},
       [&](GnssView& view) {
         binarySignals(view);  // the sentences' sky goes; it comes again beside the signals
         FeedAll(view, sky);
         FeedAll(view, {gpsGsa});
         binarySignals(view);  // the next list's flags stand alone
       },
       gpsGsa,
       "G5* G7 G12* R5 R12"},
      {"an empty binary signal list",
       {},
       [&](GnssView& view) {
         binarySignals(view);
         FeedAll(view, sky);
         FeedAll(view, {gpsGsa});
         view.BeginSignals();  // no signal: no satellite used
         view.EndSignals();
       },
       gpsGsa,
       "G5* G7 G12* R5 R12"},
  };
  for (const auto& c : cases) {
    GnssView view;
    FeedAll(view, sky);
    FeedAll(view, {"$GNRMC,120000,A,4807.038,N,01131.000,E,,,010124,,*hh"});
    FeedAll(view, c.first);
    if (c.between) c.between(view);
    FeedAll(view, {"$GNRMC,120001,A,4807.038,N,01131.000,E,,,010124,,*hh", c.again});
    EXPECT_EQ(Sky(view), c.sky) << c.what;
  }
}

TEST(GnssSky, GsaSystemIdIsOneHexDigit) {
  const std::vector<std::string> sky = {
      "$GPGSV,1,1,04,25,40,083,46,32,17,308,41,14,07,344,39,12,22,228,40*hh",
      "$GBGSV,1,1,03,02,33,120,35,03,20,220,30,04,10,010,30*hh",
      "$GNGGA,120000,4807.038,N,01131.000,E,1,07,1.1,545.4,M,46.9,M,,*hh",
  };
  struct {
    std::vector<std::string> gsa;
    const char* sky;
    double pdop, hdop, vdop;
  } cases[] = {
      // A fourth DOP, talkers telling the systems (as sent, checksums included).
      {{"$GPGSA,A,3,25,32,14,12,,,,,,,,,2.1,1.1,1.8,1.2*39", "$BDGSA,A,3,02,03,04,,,,,,,,,,2.1,1.1,1.8,1.2*2D"},
       "G12* G14* G25* G32* C2* C3* C4*", 2.1, 1.1, 1.8},
      // NMEA 4.10+: the system ID tells the system.
      {{"$GNGSA,A,3,25,32,14,12,,,,,,,,,2.1,1.1,1.8,1*hh", "$GNGSA,A,3,02,03,04,,,,,,,,,,2.1,1.1,1.8,4*hh"},
       "G12* G14* G25* G32* C2* C3* C4*", 2.1, 1.1, 1.8},
      // Both a fourth DOP and a system ID.
      {{"$GNGSA,A,3,02,03,,,,,,,,,,,2.2,1.2,1.9,1.3,4*hh"}, "G12 G14 G25 G32 C2* C3* C4", 2.2, 1.2, 1.9},
      // A hex digit that names no system: the talker's numbering.
      {{"$GPGSA,A,3,25,,,,,,,,,,,,2.3,1.3,2.0,F*hh"}, "G12 G14 G25* G32 C2 C3 C4", 2.3, 1.3, 2.0},
      // Twenty-four satellites, the DOPs last.
      {{"$GPGSA,A,3,12,14,25,,,,,,,,,,,,,,,,,,,,,,07.9,06.0,05.2*hh"}, "G12* G14* G25* G32 C2 C3 C4", 7.9, 6.0, 5.2},
  };
  for (const auto& c : cases) {
    GnssView view;
    FeedAll(view, sky);
    for (const auto& line : c.gsa) EXPECT_EQ(Feed(view, line), gnss::Sentence::GSA) << line;
    EXPECT_EQ(Sky(view), c.sky) << c.gsa[0];
    EXPECT_DOUBLE_EQ(view.CurrentFix().pdop, c.pdop) << c.gsa[0];
    EXPECT_DOUBLE_EQ(view.CurrentFix().hdop, c.hdop) << c.gsa[0];
    EXPECT_DOUBLE_EQ(view.CurrentFix().vdop, c.vdop) << c.gsa[0];
  }
}

// An empty signal-ID field (a trailing comma) is the system's default
// signal: the satellite stays, as one the GSV without the field reports.
TEST(GnssSky, EmptySignalIdIsTheDefaultSignal) {
  GnssView view;
  EXPECT_EQ(Feed(view, "$GPGSV,1,1,01,05,40,083,46,*6C"), gnss::Sentence::GSV);
  ASSERT_EQ(Sky(view), "G5");
  const auto& g5 = view.Satellites()[0];
  ASSERT_EQ(g5.signalCount, 1);
  EXPECT_EQ(g5.signalEntries[0].id, 0);
  EXPECT_EQ(g5.signalEntries[0].cn0, 46);
  EXPECT_EQ(g5.elevation, 40);
  EXPECT_EQ(g5.azimuth, 83);
  // The same signal as one reported without the field; a complete sequence
  // of that group replaces it.
  FeedAll(view, {"$GPGSV,1,1,02,05,40,083,47,07,10,100,30*hh"});
  EXPECT_EQ(Sky(view), "G5 G7");
  ASSERT_EQ(view.Satellites()[0].signalCount, 1);
  EXPECT_EQ(view.Satellites()[0].signalEntries[0].cn0, 47);
  FeedAll(view, {"$GPGSV,1,1,01,07,10,100,31,*hh"});
  EXPECT_EQ(Sky(view), "G7");
  // A signal ID of more than one digit is still refused.
  EXPECT_EQ(Feed(view, "$GPGSV,1,1,01,09,10,100,31,17*hh"), gnss::Sentence::GSV);
  EXPECT_EQ(Sky(view), "G7");
}

TEST(GnssView, WrongChecksumAndStrangersIgnored) {
  GnssView view;
  EXPECT_EQ(Feed(view, "$GNGGA,120000,4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,*00"),
            gnss::Sentence::None);
  EXPECT_EQ(Feed(view, "$PGRMZ,120000,4807.038*hh"), gnss::Sentence::None);
  EXPECT_EQ(Feed(view, "$XXGGA,120000,4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,*hh"),
            gnss::Sentence::None);
  EXPECT_EQ(Feed(view, "$GNGGAX,1*hh"), gnss::Sentence::None);
  EXPECT_FALSE(view.HasData());
  EXPECT_EQ(Feed(view, "$GNGGA,120000,4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,"),
            gnss::Sentence::GGA);  // no checksum: taken as the record takes it
}

TEST(GnssView, FixAgeInTheCallersClock) {
  GnssView view;
  EXPECT_EQ(view.FixAgeMs(5000), GnssView::kNoAge);
  view.SetNow(1000);
  Feed(view, "$GNGGA,120000,4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,*hh");
  view.SetNow(2000);
  Feed(view, "$GNGGA,120001,,,,,0,00,,,M,,M,,*hh");
  EXPECT_EQ(view.FixAgeMs(3500), 2500);
}

// The receiver session hands every checked line to the view and the record;
// a line the record decodes reaches the view whole.
TEST(GnssView, FedByTheReceiverSession) {
  session::ReceiverSession session;
  const CSatellite& record = session.record();
  const GnssView& view = session.view();
  const std::string bytes =
      Sealed("$GPGGA,120000,4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,*hh") + "\r\n" +
      Sealed("$GLGSV,1,1,01,70,17,308,41*hh") + "\r\n" + "$GNRMC,bad*00\r\n";
  session.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1);
  EXPECT_EQ(record.ggaSeen, 1);
  EXPECT_DOUBLE_EQ(view.CurrentFix().altMSL, 545.4);
  EXPECT_EQ(Sky(view), "R6");
}

// The view's epochs are the epoch clock's, fed alone or through the
// session: only a GGA, GNS or RMC with a new time starts one, so a ZDA or
// GST whose time is not the fix's (one receiver sends ZDA a second ahead)
// neither splits an epoch nor runs receiver time ahead. A receiver that
// sends no time still has epochs: a fix sentence kind coming again.
TEST(GnssView, EpochsFromTheEpochClock) {
  const auto at = [](int s) { return "1200" + std::string(s < 10 ? "0" : "") + std::to_string(s); };
  const auto gga = [&](int s, char q) {
    return "$GPGGA," + at(s) + ",4807.038,N,01131.000,E," + q + ",04,0.9,545.4,M,46.9,M,,*hh";
  };
  const auto rmc = [&](int s) { return "$GPRMC," + at(s) + ",A,4807.038,N,01131.000,E,,,010124,,*hh"; };
  const auto zda = [&](int s) { return "$GPZDA," + at(s) + ",01,01,2024,00,00*hh"; };
  // A fix, GPS 5 and GLONASS 6 in view; then seconds 1 to last with GPS 5
  // alone, each epoch's ZDA a second ahead of its GGA and RMC.
  const auto zdaAhead = [&](int last) {
    std::vector<std::string> lines = {gga(0, '1'), "$GPGSV,1,1,01,05,17,308,41*hh",
                                      "$GLGSV,1,1,01,70,17,308,41*hh"};
    for (int s = 1; s <= last; ++s) {
      for (const auto& l : {gga(s, '1'), zda(s + 1), rmc(s), std::string("$GPGSV,1,1,01,05,17,308,41*hh")})
        lines.push_back(l);
    }
    return lines;
  };
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool valid;
    const char* sky;
  } cases[] = {
      {"a ZDA a second ahead inside the epoch: GGA's no fix stands",
       {gga(0, '0'), zda(1), rmc(0)}, false, ""},
      {"a GST of another time inside the epoch: GGA's no fix stands",
       {gga(0, '0'), "$GPGST," + at(0) + ".50,,1.0,1.0,0,1.0,1.0,1.0*hh", rmc(0)}, false, ""},
      {"the next GGA starts the next epoch", {gga(0, '0'), zda(1), gga(1, '1')}, true, ""},
      {"ZDA ahead: a satellite not reported for 4 s stays", zdaAhead(4), true, "G5 R6"},
      {"ZDA ahead: one not reported for 7 s has left", zdaAhead(7), true, "G5"},
      {"without a time, GGA again starts an epoch",
       {"$GPGGA,,,,,,0,00,,,M,,M,,*hh", "$GPGGA,,4807.038,N,01131.000,E,1,04,0.9,545.4,M,46.9,M,,*hh"},
       true, ""},
  };
  for (const auto& c : cases) {
    GnssView alone;
    FeedAll(alone, c.lines);
    session::ReceiverSession session;
    std::string bytes;
    for (const auto& l : c.lines) bytes += Sealed(l) + "\r\n";
    session.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1);
    for (const GnssView* view : {static_cast<const GnssView*>(&alone), &session.view()}) {
      const char* how = view == &alone ? " (alone)" : " (in the session)";
      EXPECT_EQ(view->CurrentFix().valid, c.valid) << c.what << how;
      EXPECT_EQ(Sky(*view), c.sky) << c.what << how;
    }
  }
}

}  // namespace

namespace {

// The sky after any input: sorted, one entry per satellite, within capacity.
void ExpectSkyWellFormed(const GnssView& view) {
  const auto sats = view.Satellites();
  ASSERT_LE(sats.size(), static_cast<std::size_t>(GnssView::kMaxSatellites));
  for (std::size_t i = 0; i < sats.size(); ++i) {
    EXPECT_TRUE(sats[i].id.Valid());
    EXPECT_GE(sats[i].signalCount, 1);
    EXPECT_LE(sats[i].signalCount, gnss::Satellite::kMaxSignals);
    if (i > 0) {
      const auto a = sats[i - 1].id, b = sats[i].id;
      EXPECT_TRUE(a.system < b.system || (a.system == b.system && a.svid < b.svid));
    }
  }
}

TEST(GnssView, MoreSatellitesThanCapacity) {
  GnssView view;
  // Every number of every system, 226 satellites, in one GSV sequence per
  // talker.
  const std::pair<const char*, std::vector<std::pair<int, int>>> talkers[] = {
      {"GP", {{1, 64}, {120, 158}, {193, 202}}}, {"GL", {{65, 96}}}, {"GA", {{1, 36}}},
      {"GB", {{1, 63}}},                         {"GI", {{1, 14}}}};
  for (const auto& [talker, ranges] : talkers) {
    std::vector<int> numbers;
    for (const auto& [first, last] : ranges) {
      for (int n = first; n <= last; ++n) numbers.push_back(n);
    }
    const std::size_t total = (numbers.size() + 3) / 4;
    for (std::size_t m = 0; m < total; ++m) {
      std::string line = "$" + std::string(talker) + "GSV," + std::to_string(total) + "," +
                         std::to_string(m + 1) + "," + std::to_string(numbers.size());
      for (std::size_t j = 4 * m; j < std::min(numbers.size(), 4 * m + 4); ++j) {
        line += "," + std::to_string(numbers[j]) + ",10,100,30";
      }
      Feed(view, line + "*hh");
    }
  }
  EXPECT_EQ(view.InView(), GnssView::kMaxSatellites);
  ExpectSkyWellFormed(view);
}

// Real sentences with bytes flipped, cut and repeated: the view neither
// faults (the sanitizer build watches the reads) nor breaks its sky.
TEST(GnssView, DamagedSentencesKeepTheSkyWellFormed) {
  const std::vector<std::string> lines = {
      "$GNGGA,231437.00,4503.94634,N,00739.54434,E,5,12,0.87,256.4,M,47.2,M,0.0,0041",
      "$GNGSA,A,3,30,11,09,07,05,13,20,,,,,,1.44,0.87,1.15,1",
      "$GBGSV,2,1,08,09,22,048,25,20,15,298,44,25,43,063,30,29,09,303,34,1",
      "$GPGSV,3,3,11,06,,,43,09,,,34,30,,,43,8",
      "$GNRMC,171948.00,A,4404.13902,N,12118.85371,W,0.059,,180315,,,A",
      "$GNGNS,112257.00,3844.24011,N,00908.43828,W,AAN,14,0.8,33.6,52.0,,,V",
      "$GNGST,231437.00,37,0.17,0.10,87,0.043,0.068,0.084",
      "$GNVTG,054.7,T,034.4,M,005.5,N,010.2,K,D",
      "$GNZDA,235960.25,31,12,2016,00,00",
  };
  std::mt19937 random(12);
  const std::string noise = ",.*-0123456789ABNSEWV\x01\xff ";
  GnssView view;
  for (int round = 0; round < 20000; ++round) {
    std::string line = lines[random() % lines.size()];
    for (int flips = random() % 4; flips > 0; --flips) {
      const std::size_t at = random() % line.size();
      switch (random() % 3) {
        case 0: line[at] = noise[random() % noise.size()]; break;
        case 1: line.erase(at, random() % 8); break;
        default: line.insert(at, line.substr(at, random() % 12)); break;
      }
    }
    if (line.empty()) continue;
    // Exactly the line's bytes on the heap, so that a read past it shows.
    const auto exact = std::make_unique<char[]>(line.size());
    std::memcpy(exact.get(), line.data(), line.size());
    view.FeedLine(exact.get(), line.size());  // no checksum: every one is decoded
  }
  ExpectSkyWellFormed(view);
  const auto& f = view.CurrentFix();
  if (f.valid) {
    EXPECT_LE(std::fabs(f.lat), 90);
    EXPECT_LE(std::fabs(f.lon), 180);
  }
  char text[32];
  EXPECT_LE(gnss::FormatUtc(f.time, text, 3), 23u);
}

}  // namespace
