// The simulated receiver's sentences and its sky and route.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nmea/Checksum.h"
#include "sim/SimReceiver.h"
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

TEST(SimSentences, MultiConstellationBodies) {
  sim::EpochState e = TenSatellitesFixed();
  e.sky.resize(2);
  e.sky.push_back({72, 40, 200, 35, true, sim::System::Glonass});
  e.sky.push_back({5, 25, 90, 0, false, sim::System::Galileo, true, 0});
  e.sky.push_back({11, 60, 310, 44, true, sim::System::Galileo, true, 41});
  EXPECT_EQ(sim::GsaBodiesPerSystem(e),
            (std::vector<std::string>{"GNGSA,A,3,01,02,,,,,,,,,,,1.8,0.9,1.5,1",
                                      "GNGSA,A,3,72,,,,,,,,,,,,1.8,0.9,1.5,2",
                                      "GNGSA,A,3,11,,,,,,,,,,,,1.8,0.9,1.5,3",
                                      "GNGSA,A,3,,,,,,,,,,,,,1.8,0.9,1.5,4"}));
  EXPECT_EQ(sim::GsvBodiesPerSignal(e),
            (std::vector<std::string>{"GPGSV,1,1,02,01,10,100,30,02,11,101,31,1",
                                      "GLGSV,1,1,01,72,40,200,35,1",
                                      "GAGSV,1,1,02,05,25,090,,11,60,310,44,7",
                                      "GAGSV,1,1,02,05,25,090,,11,60,310,41,1"}))
      << "no L5 from these GPS satellites, no BeiDou in view";
  EXPECT_EQ(sim::GnRmcBody(e),
            "GNRMC,130203.000,A,4807.0380,N,01131.0000,W,21.60,84.40,100706,,,A,V");
  EXPECT_EQ(sim::GgaBody(e, "GN").substr(0, 24), "GNGGA,130203.000,4807.03");
  e.fix = false;
  EXPECT_EQ(sim::GsaBodiesPerSystem(e)[1], "GNGSA,A,1,,,,,,,,,,,,,,,,2");
}

// Fields of a framed sentence "$body*hh": the body split at commas.
std::vector<std::string> BodyFields(const std::string& line) {
  std::vector<std::string> fields;
  const std::string body = line.substr(1, line.find('*') - 1);
  std::size_t start = 0;
  for (std::size_t comma; (comma = body.find(',', start)) != std::string::npos; start = comma + 1)
    fields.push_back(body.substr(start, comma - start));
  fields.push_back(body.substr(start));
  return fields;
}

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  return lines;
}

// A whole second of the multi-constellation receiver, read back as a
// receiver's user would: every line framed and checksummed, one GSA per
// system, one GSV sequence per system and signal, each consistent in
// itself and with the others.
TEST(SimReceiver, MultiConstellationEpochs) {
  // Talker: its satellite numbers, the signal every satellite sends, and
  // all its signal IDs.
  struct System {
    int lowest, highest;
    std::string first;
    std::set<std::string> signals;
  };
  const std::map<std::string, System> systems = {
      {"GP", {1, 32, "1", {"1", "8"}}},
      {"GL", {65, 96, "1", {"1"}}},
      {"GA", {1, 36, "7", {"7", "1"}}},
      {"GB", {1, 63, "1", {"1", "5"}}},
  };
  const std::map<int, std::string> talkerOf = {{1, "GP"}, {2, "GL"}, {3, "GA"}, {4, "GB"}};
  for (uint64_t seed : {1u, 2u, 3u, 17u, 99u, 1234u}) {
    // A cold start of 15.6 to 24 s: nothing at 1 s, some at 12 s, a fix at 40 s.
    sim::Receiver rx(
        sim::ReceiverConfig{sim::CommandSet::Sirf, 19200, seed, 0.6, {}, sim::Gnss::Multi, {}}, kNoon);
    for (int64_t t : {kNoon + 1, kNoon + 12, kNoon + 40}) {
      rx.Output().clear();
      rx.Epoch(t, static_cast<double>(t));
      const auto lines = SplitLines(rx.Output());
      ASSERT_GE(lines.size(), 10u);
      EXPECT_EQ(lines.front().substr(0, 6), "$GNGGA");
      EXPECT_EQ(lines.back().substr(0, 6), "$GNRMC");
      for (const auto& l : lines)
        EXPECT_EQ(nmea::CheckLine(l.data(), l.size()), nmea::ChecksumState::Valid) << l;

      // GSV: (talker, signal) -> satellite number -> C/N0 field.
      std::map<std::pair<std::string, std::string>, std::map<int, std::string>> sequences;
      std::map<std::pair<std::string, std::string>, int> messages;
      std::map<int, std::set<int>> usedBySystem;
      int gsaSeen = 0, usedInGga = -1;
      for (const auto& l : lines) {
        const auto f = BodyFields(l);
        if (f[0] == "GNGGA") usedInGga = f[6] == "0" ? 0 : std::stoi(f[7]);
        if (f[0] == "GNGSA") {
          ASSERT_EQ(f.size(), 19u) << l;
          EXPECT_EQ(f[18], std::to_string(++gsaSeen)) << "systems 1 to 4 in order: " << l;
          for (int i = 3; i < 15; ++i)
            if (!f[i].empty()) usedBySystem[gsaSeen].insert(std::stoi(f[i]));
        }
        if (l.substr(3, 3) != "GSV") continue;
        const std::string talker = f[0].substr(0, 2);
        ASSERT_TRUE(systems.count(talker)) << l;
        const System& sys = systems.at(talker);
        ASSERT_EQ((f.size() - 5) % 4, 0u) << l;
        const auto key = std::make_pair(talker, f.back());
        EXPECT_TRUE(sys.signals.count(f.back())) << "signal ID: " << l;
        EXPECT_EQ(std::stoi(f[2]), ++messages[key]) << "messages in order: " << l;
        const int total = std::stoi(f[1]);
        const int inView = std::stoi(f[3]);
        const std::size_t sats = (f.size() - 5) / 4;
        EXPECT_EQ(total, (inView + 3) / 4) << l;
        const int last = inView - 4 * (total - 1);
        EXPECT_EQ(sats, static_cast<std::size_t>(std::stoi(f[2]) < total ? 4 : last)) << l;
        for (std::size_t k = 0; k < sats; ++k) {
          const int number = std::stoi(f[4 + 4 * k]);
          const int elevation = std::stoi(f[5 + 4 * k]);
          const int azimuth = std::stoi(f[6 + 4 * k]);
          const std::string& cn0 = f[7 + 4 * k];
          EXPECT_TRUE(number >= sys.lowest && number <= sys.highest) << l;
          EXPECT_TRUE(elevation >= 1 && elevation <= 89 && azimuth >= 0 && azimuth < 360) << l;
          EXPECT_TRUE(cn0.empty() || (std::stoi(cn0) >= 10 && std::stoi(cn0) <= 50)) << l;
          EXPECT_TRUE(sequences[key].emplace(number, cn0).second) << "listed once: " << l;
        }
      }
      EXPECT_EQ(gsaSeen, 4);

      std::size_t inView = 0;
      int usedTotal = 0;
      for (const auto& [id, talker] : talkerOf) {
        const System& sys = systems.at(talker);
        const auto& first = sequences[{talker, sys.first}];
        inView += first.size();
        std::set<int> tracked;
        for (const auto& [number, cn0] : first)
          if (!cn0.empty()) tracked.insert(number);
        for (const auto& signal : sys.signals)
          for (const auto& [number, cn0] : sequences[{talker, signal}])
            EXPECT_TRUE(first.count(number)) << talker << number << " on a second signal only";
        const auto& used = usedBySystem[id];
        usedTotal += static_cast<int>(used.size());
        if (usedInGga > 0) EXPECT_EQ(used, tracked) << talker << " at " << t;
        else EXPECT_TRUE(used.empty()) << talker << " at " << t;
      }
      EXPECT_GE(inView, 20u) << seed;
      EXPECT_LE(inView, 35u) << seed;
      EXPECT_EQ(usedInGga, usedTotal) << seed << " at " << t;
    }
  }
}

TEST(SimScenario, MultiConstellationSkyKeepsTheGpsSkyOfItsSeed) {
  for (uint64_t seed : {1u, 5u, 42u}) {
    const sim::EpochState gps = sim::Scenario(seed, 0, kNoon).At(kNoon + 100);
    const sim::EpochState multi =
        sim::Scenario(seed, 0, kNoon, sim::Gnss::Multi).At(kNoon + 100);
    ASSERT_GT(multi.sky.size(), gps.sky.size());
    for (std::size_t i = 0; i < gps.sky.size(); ++i) {
      EXPECT_EQ(multi.sky[i].prn, gps.sky[i].prn);
      EXPECT_EQ(multi.sky[i].snr, gps.sky[i].snr);
      EXPECT_EQ(multi.sky[i].elevation, gps.sky[i].elevation);
    }
    EXPECT_EQ(multi.latDeg, gps.latDeg);
  }
}

}  // namespace
