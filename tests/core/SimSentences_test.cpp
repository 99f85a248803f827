// The simulated receiver's sentences and its sky and route.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "nmea/Checksum.h"
#include "sim/SimScenario.h"
#include "sim/SimSentences.h"

namespace {

constexpr int64_t kNoon = 1152532800;  // 2006-07-10 12:00:00 UTC

std::string Framed(const std::string& body, bool checksum = true) {
  std::string out;
  sim::AppendSentence(out, body, checksum);
  return out;
}

sim::EpochState TenSatellitesFixed() {
  sim::EpochState e;
  e.utcSeconds = kNoon + 3723;  // 13:02:03
  e.fix = true;
  e.latDeg = 48.1173;
  e.lonDeg = -11.516667;
  e.speedKnots = 21.6;
  e.courseDeg = 84.4;
  e.altitudeM = 545.4;
  e.pdop = 1.8, e.hdop = 0.9, e.vdop = 1.5;
  for (int i = 0; i < 10; ++i) e.sky.push_back({i + 1, 10 + i, 100 + i, i < 8 ? 30 + i : 0, i < 8});
  return e;
}

TEST(SimSentences, FramingHasTheXorChecksumAndCrLf) {
  EXPECT_EQ(Framed("GPGLL,,,,,120000.000,V,N"), "$GPGLL,,,,,120000.000,V,N*79\r\n");
  EXPECT_EQ(Framed("PSRF103,00,00,01,01"), "$PSRF103,00,00,01,01*25\r\n");
  EXPECT_EQ(Framed("GPGGA,1", false), "$GPGGA,1\r\n");
}

TEST(SimSentences, DegreesAndMinutesNeverReadSixtyMinutes) {
  struct Case {
    double deg;
    const char* lat;
    const char* lon;
  } cases[] = {
      {48.1173, "4807.0380,N", "04807.0380,E"},
      {-11.516667, "1131.0000,S", "01131.0000,W"},
      {0.0, "0000.0000,N", "00000.0000,E"},
      {9.999999999, "1000.0000,N", "01000.0000,E"},
      {-179.5, "17930.0000,S", "17930.0000,W"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sim::LatField(c.deg), c.lat) << c.deg;
    EXPECT_EQ(sim::LonField(c.deg), c.lon) << c.deg;
  }
}

TEST(SimSentences, FixedEpochSentences) {
  const sim::EpochState e = TenSatellitesFixed();
  EXPECT_EQ(sim::GgaBody(e),
            "GPGGA,130203.000,4807.0380,N,01131.0000,W,1,08,0.9,545.4,M,47.3,M,,0000");
  EXPECT_EQ(sim::GllBody(e), "GPGLL,4807.0380,N,01131.0000,W,130203.000,A,A");
  EXPECT_EQ(sim::GsaBody(e), "GPGSA,A,3,01,02,03,04,05,06,07,08,,,,,1.8,0.9,1.5");
  EXPECT_EQ(sim::RmcBody(e),
            "GPRMC,130203.000,A,4807.0380,N,01131.0000,W,21.60,84.40,100706,,,A");
  EXPECT_EQ(sim::VtgBody(e), "GPVTG,84.40,T,,M,21.60,N,40.00,K,A");
  const auto gsv = sim::GsvBodies(e);
  ASSERT_EQ(gsv.size(), 3u);
  EXPECT_EQ(gsv[0], "GPGSV,3,1,10,01,10,100,30,02,11,101,31,03,12,102,32,04,13,103,33");
  EXPECT_EQ(gsv[2], "GPGSV,3,3,10,09,18,108,00,10,19,109,00");
}

TEST(SimSentences, NoFixSentencesCarryTimeButNoPosition) {
  sim::EpochState e = TenSatellitesFixed();
  e.fix = false;
  EXPECT_EQ(sim::GgaBody(e), "GPGGA,130203.000,,,,,0,00,,,M,,M,,0000");
  EXPECT_EQ(sim::GsaBody(e), "GPGSA,A,1,,,,,,,,,,,,,,,");
  EXPECT_EQ(sim::RmcBody(e), "GPRMC,130203.000,V,,,,,,,100706,,,N");
  e.sky.clear();
  EXPECT_EQ(sim::GsvBodies(e), std::vector<std::string>{"GPGSV,1,1,00"});
}

TEST(SimScenario, ColdStartAcquiresThenFixesAndDrives) {
  const double origin = kNoon;
  sim::Scenario world(7, 0.5, origin);
  ASSERT_GE(world.SatelliteCount(), 8u);
  ASSERT_LE(world.SatelliteCount(), 12u);
  const double span = world.FixAfter() - origin;
  ASSERT_GE(span, 13.0) << "a cold start, 26 to 40 s, halved";
  ASSERT_LT(span, 20.0);

  const sim::EpochState first = world.At(kNoon);
  EXPECT_FALSE(first.fix);
  for (const auto& s : first.sky) EXPECT_EQ(s.snr, 0) << s.prn;

  const sim::EpochState mid = world.At(kNoon, static_cast<int>(span * 0.7 * 1000));
  int tracked = 0;
  for (const auto& s : mid.sky) tracked += s.snr > 0;
  EXPECT_GT(tracked, 0);
  EXPECT_LT(tracked, static_cast<int>(mid.sky.size()));

  const auto fixSecond = kNoon + static_cast<int64_t>(std::ceil(span));
  EXPECT_FALSE(world.At(fixSecond - 1).fix);
  const sim::EpochState fixed = world.At(fixSecond);
  const sim::EpochState later = world.At(fixSecond + 90);
  EXPECT_TRUE(fixed.fix);
  for (const auto& s : fixed.sky) {
    EXPECT_GE(s.snr, 12);
    EXPECT_TRUE(s.used);
  }
  // 90 s at 40 km/h is 1000 m.
  const double dLat = (later.latDeg - fixed.latDeg) * 111320.0;
  const double dLon =
      (later.lonDeg - fixed.lonDeg) * 111320.0 * std::cos(fixed.latDeg * 3.14159265 / 180.0);
  EXPECT_NEAR(std::hypot(dLat, dLon), 1000.0, 5.0);
  EXPECT_DOUBLE_EQ(later.courseDeg, fixed.courseDeg);

  world.Restart(kNoon + 200.5, sim::StartKind::Cold);
  const double again = world.FixAfter() - (kNoon + 200.5);
  EXPECT_NE(again, span) << "each start draws its own time";
  EXPECT_FALSE(world.At(kNoon + 201).fix);
  EXPECT_FALSE(world.At(kNoon + 200, static_cast<int>(again * 1000)).fix);
  EXPECT_TRUE(world.At(kNoon + 200, static_cast<int>(again * 1000) + 501).fix);
}

TEST(SimScenario, SkyStaysPlausibleAndMovesSlowly) {
  for (uint64_t seed : {1u, 2u, 3u, 99u}) {
    sim::Scenario world(seed, 0.0, kNoon);
    sim::EpochState previous = world.At(kNoon);
    for (int64_t t = 60; t <= 24 * 3600; t += 60) {
      const sim::EpochState e = world.At(kNoon + t);
      ASSERT_EQ(e.sky.size(), previous.sky.size());
      for (std::size_t i = 0; i < e.sky.size(); ++i) {
        const auto& s = e.sky[i];
        ASSERT_GE(s.elevation, 1) << seed;
        ASSERT_LE(s.elevation, 89) << seed;
        ASSERT_LT(s.azimuth, 360);
        ASSERT_LE(std::abs(s.elevation - previous.sky[i].elevation), 2) << "in a minute";
        ASSERT_TRUE(s.snr >= 12 && s.snr <= 50);
      }
      previous = e;
    }
  }
  // Same seed, same world; another seed, another one.
  EXPECT_EQ(sim::GgaBody(sim::Scenario(5, 0, kNoon).At(kNoon + 9)),
            sim::GgaBody(sim::Scenario(5, 0, kNoon).At(kNoon + 9)));
  EXPECT_NE(sim::GgaBody(sim::Scenario(5, 0, kNoon).At(kNoon + 9)),
            sim::GgaBody(sim::Scenario(6, 0, kNoon).At(kNoon + 9)));
}

}  // namespace
