// The receiver session as its two test drivers use it: the window's Test
// page (start, feed every read, tick and send the due reset after each
// read) and fixora-check's ReceiverTest. The same timed bytes must give the
// same TTFF cycles, link health and fix statistics, whatever the reads.
#include "session/ReceiverSession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ReceivePath.h"
#include "TestKit.h"
#include "check/ReceiverTest.h"

namespace {

using namespace std::string_literals;
using testkit::Sentence;

enum class Fix { None, TwoD, ThreeD };

// One epoch of a receiver at 4807.038 N, 01131.000 E: GGA, GSA, GSV, RMC.
std::string Epoch(const char* time, Fix fix) {
  const bool valid = fix != Fix::None;
  char gga[160], gsa[96], rmc[128];
  std::snprintf(gga, sizeof gga, "GPGGA,%s,%s,%d,%02d,1.0,%s,M,46.9,M,,", time,
                valid ? "4807.038,N,01131.000,E" : ",,,", valid ? 1 : 0, valid ? 5 : 0,
                fix == Fix::ThreeD ? "545.4" : "");
  std::snprintf(gsa, sizeof gsa, "GPGSA,A,%d,05,12,29,%s,,,,,,,,,2.0,1.0,1.7",
                fix == Fix::ThreeD ? 3 : fix == Fix::TwoD ? 2 : 1, valid ? "31,02" : "");
  std::snprintf(rmc, sizeof rmc, "GPRMC,%s,%s,4807.038,N,01131.000,E,0.0,0.0,151226,,,A", time,
                valid ? "A" : "V");
  return Sentence(gga) + Sentence(gsa) +
         Sentence("GPGSV,2,1,05,05,40,100,41,12,30,200,45,29,60,300,38,31,10,050,30") +
         Sentence("GPGSV,2,2,05,02,20,250,25") + Sentence(rmc);
}

// What arrives at a time; after it the driver ticks and sends a reset that
// is due.
struct Step {
  double at;
  std::string bytes;
};

// Two 3D cycles. The second reset goes out while the fix's epoch 12:00:04
// is still arriving: its valid GSA and RMC come after the reset but tell
// nothing about it. After the cycles the receiver keeps its 3D fix.
std::vector<Step> Script() {
  std::vector<Step> s = {
      {0.00, ""},  // the first reset
      {1.00, Epoch("120001.00", Fix::None)},
      {2.00, Epoch("120002.00", Fix::TwoD)},
      {3.00, Epoch("120003.00", Fix::ThreeD)},  // cycle 1: 3.00 s
  };
  const std::string stale = Epoch("120004.00", Fix::ThreeD);
  const std::size_t gsa = stale.find("$GPGSA");
  s.push_back({3.95, stale.substr(0, gsa)});  // its GGA ends the fix's epoch: the reset is due
  s.push_back({4.02, stale.substr(gsa)});     // the rest of the stale epoch
  s.push_back({5.00, Epoch("120005.00", Fix::None)});
  s.push_back({6.00, Epoch("120006.00", Fix::TwoD)});
  s.push_back({7.00, Epoch("120007.00", Fix::ThreeD)});  // cycle 2: 3.05 s
  for (int t = 8; t <= 12; ++t) {
    char time[16];
    std::snprintf(time, sizeof time, "1200%02d.00", t);
    s.push_back({static_cast<double>(t), Epoch(time, Fix::ThreeD)});
  }
  return s;
}

measure::TtffOptions Cycles() {
  measure::TtffOptions options;
  options.cycles = 2;
  options.fix = measure::FixKind::ThreeD;
  options.timeoutSeconds = 60;
  return options;
}

template <typename Feed>
void Deliver(const std::string& bytes, std::size_t read, Feed feed) {
  for (std::size_t at = 0; at < bytes.size(); at += read)
    feed(reinterpret_cast<const uint8_t*>(bytes.data() + at), std::min(read, bytes.size() - at));
}

struct Outcome {
  std::vector<measure::TtffCycle> cycles;
  measure::LinkHealthSnapshot health;
  measure::FixStatisticsResult statistics;
};

// As the window's Test page drives the window's session.
Outcome AsTheTestPage(std::size_t read) {
  session::ReceiverSession session;
  session.SetBaud(9600);
  session.StartTest(Cycles(), 0.0);
  for (const Step& step : Script()) {
    Deliver(step.bytes, read, [&](const uint8_t* b, std::size_t n) { session.Feed(b, n, step.at); });
    session.Tick(step.at);
    if (session.ResetDue()) session.ResetSent(step.at);
  }
  return {session.cycles(), session.health().Snapshot(), session.statistics().Result()};
}

// As fixora-check drives its ReceiverTest.
Outcome AsFixoraCheck(std::size_t read) {
  check::Plan plan;
  plan.baud = 9600;
  plan.ttff = Cycles();
  plan.staticSeconds = 3600;
  check::ReceiverTest test(plan, 0.0);
  for (const Step& step : Script()) {
    Deliver(step.bytes, read, [&](const uint8_t* b, std::size_t n) { test.Bytes(b, n, step.at); });
    test.Tick(step.at);
    if (test.ResetDue() != nullptr) test.ResetSent(step.at);
  }
  const measure::ReceiverReport r = test.Report();
  return {r.cycles, r.health, r.statistics};
}

void ExpectSameHealth(const measure::LinkHealthSnapshot& a, const measure::LinkHealthSnapshot& b) {
  EXPECT_EQ(a.lines, b.lines);
  EXPECT_EQ(a.rejected, b.rejected);
  EXPECT_EQ(a.noiseBytes, b.noiseBytes);
  EXPECT_EQ(a.epochs, b.epochs);
  EXPECT_EQ(a.epochsMissed, b.epochsMissed);
  EXPECT_EQ(a.epochRateHz, b.epochRateHz);
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_EQ(a.seconds, b.seconds);
  EXPECT_EQ(a.loadPercent, b.loadPercent);
  ASSERT_EQ(a.kinds.size(), b.kinds.size());
  for (std::size_t i = 0; i < a.kinds.size(); ++i) {
    EXPECT_EQ(a.kinds[i].name, b.kinds[i].name);
    EXPECT_EQ(a.kinds[i].count, b.kinds[i].count);
    EXPECT_EQ(a.kinds[i].rateHz, b.kinds[i].rateHz);
  }
}

TEST(ReceiverSession, TestPageAndFixoraCheckAgreeOnTheSameTimedBytes) {
  for (const std::size_t read : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1} << 20}) {
    SCOPED_TRACE("reads of " + std::to_string(read) + " bytes");
    const Outcome page = AsTheTestPage(read);
    const Outcome check = AsFixoraCheck(read);

    // The stale epoch's valid RMC at 4.02 s does not end the second cycle.
    ASSERT_EQ(page.cycles.size(), 2u);
    ASSERT_EQ(check.cycles.size(), 2u);
    const double expected[] = {3.00, 3.05};
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_TRUE(page.cycles[i].fixed);
      EXPECT_NEAR(page.cycles[i].seconds, expected[i], 1e-9);
      EXPECT_EQ(page.cycles[i].seconds, check.cycles[i].seconds);
      EXPECT_EQ(page.cycles[i].resetAt, check.cycles[i].resetAt);
      EXPECT_EQ(page.cycles[i].satsUsed, 5);
      EXPECT_EQ(page.cycles[i].satsUsed, check.cycles[i].satsUsed);
      EXPECT_DOUBLE_EQ(page.cycles[i].cn0Top4, (41 + 45 + 38 + 30) / 4.0);
      EXPECT_EQ(page.cycles[i].cn0Top4, check.cycles[i].cn0Top4);
    }

    ExpectSameHealth(page.health, check.health);
    EXPECT_EQ(page.health.epochs, 12u);
    EXPECT_EQ(page.health.epochsMissed, 0u);
    EXPECT_EQ(page.health.lines, 12u * 5u);

    // Whole epochs after the second cycle's fix epoch ended (at 8 s): 12:00:08
    // to 12:00:11; 12:00:12 is still under way.
    EXPECT_EQ(page.statistics.epochs, 4u);
    EXPECT_EQ(page.statistics.fixes3d, 4u);
    EXPECT_DOUBLE_EQ(page.statistics.availabilityPercent, 100.0);
    EXPECT_EQ(page.statistics.epochs, check.statistics.epochs);
    EXPECT_EQ(page.statistics.fixes3d, check.statistics.fixes3d);
    EXPECT_EQ(page.statistics.seconds, check.statistics.seconds);
    EXPECT_EQ(page.statistics.position.cep50, check.statistics.position.cep50);
    EXPECT_EQ(page.statistics.cn0Top4.median, check.statistics.cn0Top4.median);
  }
}

// A receiver that never loses its fix is available 100 % of the time: the
// first epoch, seen only in part from the middle of its sentences, and the
// last, still under way, are not counted.
TEST(ReceiverSession, StatisticsCountWholeEpochsOnly) {
  std::string stream = Epoch("120000.00", Fix::ThreeD);
  stream = stream.substr(stream.find("$GPGSV,2,2"));  // the port opened mid-epoch
  for (int t = 1; t <= 6; ++t) {
    char time[16];
    std::snprintf(time, sizeof time, "1200%02d.00", t);
    stream += Epoch(time, Fix::ThreeD);
  }
  session::ReceiverSession session;
  measure::TtffOptions none;
  none.cycles = 0;
  session.StartTest(none, 0.0);
  Deliver(stream, 100, [&](const uint8_t* b, std::size_t n) { session.Feed(b, n, 1.0); });
  const measure::FixStatisticsResult r = session.statistics().Result();
  EXPECT_EQ(r.epochs, 5u);  // 12:00:01 to 12:00:05
  EXPECT_EQ(r.fixes3d, 5u);
  EXPECT_DOUBLE_EQ(r.availabilityPercent, 100.0);
}

// Open Port starts a new session: nothing of the previous receiver stays
// in the record, the view, the health or the statistics.
TEST(ReceiverSession, NewSessionStartsEmpty) {
  session::ReceiverSession session;
  session.record().selectedPort = 4;
  std::string stream;
  for (int t = 0; t <= 4; ++t) {
    char time[16];
    std::snprintf(time, sizeof time, "1200%02d.00", t);
    stream += Epoch(time, Fix::ThreeD);
  }
  Deliver(stream, 4096, [&](const uint8_t* b, std::size_t n) { session.Feed(b, n, 5.0); });
  ASSERT_TRUE(session.view().CurrentFix().valid);
  ASSERT_EQ(session.record().ggaSeen, 1);
  ASSERT_GT(session.statistics().Result().epochs, 0u);

  session.NewSession();
  EXPECT_EQ(session.record().selectedPort, 4);  // the window's choice stays
  EXPECT_EQ(session.record().ggaSeen, 0);
  EXPECT_EQ(session.record().latDeg, 0);
  EXPECT_EQ(session.record().satsInView, 0);
  EXPECT_FALSE(session.view().HasData());
  EXPECT_EQ(session.view().InView(), 0);
  const measure::LinkHealthSnapshot h = session.health().Snapshot();
  EXPECT_EQ(h.lines, 0u);
  EXPECT_EQ(h.bytes, 0u);
  EXPECT_EQ(h.epochs, 0u);
  EXPECT_TRUE(h.kinds.empty());
  EXPECT_EQ(session.statistics().Result().epochs, 0u);

  // The next receiver's first epoch is again seen only in part.
  const std::string next = Epoch("083000.00", Fix::TwoD) + Epoch("083001.00", Fix::TwoD);
  Deliver(next, 4096, [&](const uint8_t* b, std::size_t n) { session.Feed(b, n, 9.0); });
  EXPECT_EQ(session.health().Snapshot().epochs, 2u);
  EXPECT_EQ(session.health().Snapshot().epochsMissed, 0u);
  EXPECT_EQ(session.statistics().Result().epochs, 0u);
}

// Binary frames between lines are frames: not lines, not noise, and the
// record reads the lines around them as if the frames were not there.
// What the record holds of GSV and GSA.
std::string RecordSky(const CSatellite& r) {
  std::string out = "view " + std::to_string(r.satsInView) + " used";
  for (int i = 0; i < CSatellite::Slots; ++i) out += " " + std::to_string(r.usedPrn[i]);
  out += " n" + std::to_string(r.usedCount) + " fix " + std::to_string(int(r.fixType));
  out += " dop " + std::to_string(r.pdop) + "/" + std::to_string(r.hdop) + "/" + std::to_string(r.vdop);
  for (int i = 0; i < CSatellite::Slots; ++i) {
    out += " [" + std::to_string(r.prn[i]) + " " + std::to_string(r.elevation[i]) + " " +
           std::to_string(r.azimuth[i]) + " " + std::to_string(r.snr[i]) + " " + std::to_string(r.satStatus[i]) + "]";
  }
  return out;
}

// What the GNSS view holds of GSV and GSA.
std::string ViewSky(const gnss::GnssView& v) {
  std::string out;
  for (const gnss::Satellite& s : v.Satellites()) {
    out += std::string(1, gnss::SystemLetter(s.id.system)) + std::to_string(s.id.svid) + " " +
           std::to_string(s.elevation) + " " + std::to_string(s.azimuth) + (s.used ? " used" : "");
    for (const gnss::Signal& g : s.Signals()) out += " " + std::to_string(g.id) + ":" + std::to_string(g.cn0);
    out += "; ";
  }
  const gnss::Fix& f = v.CurrentFix();
  return out + "mode " + std::to_string(f.mode) + " dop " + std::to_string(f.pdop) + "/" +
         std::to_string(f.hdop) + "/" + std::to_string(f.vdop);
}

// GSV and GSA are read into integers once for the record and the view
// together; whatever the line, each must read it as it does alone (the
// record through its dispatch, the view fed the line itself).
TEST(ReceiverSession, RecordAndViewReadEachLineAsAlone) {
  const std::string padded = "GPGSV,1,1,01," + std::string(300, '0') + "5,10,100,45";
  const std::vector<std::string> lines = {
      Sentence("GPGSV,1,1,03,05,40,100,41,12,30,200,45,29,60,300,38"),
      Sentence("GPGSV,1,1,04,05,40,100,41,12,30,200,45,29,60,300,38,31,-5,050,"),
      "$GPGSV,1,1,02,05,10,100,45,07,20,200,33",  // no checksum: the last field is no field to the record
      "$GPGSV,1,1,02,05,10,100,45,07,20,200,33*",
      std::string("$GPGSV,1,1,02,05,10,100,45,07,20\0,200,33", 40),  // a NUL and no checksum
      Sentence("GPGSV,1,1,08,01,10,100,41,02,11,101,42,03,12,102,43,04,13,103,44,05,14,104,45,"
               "06,15,105,46,07,16,106,47,08,17,107,48"),  // more fields than the record's table
      Sentence("GPGSV,1,1,02, 5,+10,100,4x,07,2.5,200, 33"),
      Sentence(padded),  // the checksum beyond the record's 256 characters
      Sentence("GPGSV,3,3,12,11,12,132,04,08,38,008,,02,35,348,,03,14,091,"),
      Sentence("GPGSA,A,3,17,28,06,01,30,20,26,13,,,,,1.8,1.1,1.5"),
      Sentence("GPGSA,A,3,12"),  // the record reads on past the last field
      "$GPGSA,A,3,12,14,,,,,,,,,,,2.0,1.0,1.7",
      Sentence("GPGSA,A,2, 4,-5,+6,07,08,09,10,11,12,13,14,15,16,2.0,1.0,1.7,1"),
      Sentence("GPGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12"),  // no DOPs
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    session::ReceiverSession session;
    const std::string bytes = line + "\r\n";
    session.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1);
    CSatellite alone;
    nmea::DispatchLine(alone, line.data(), line.size());
    gnss::GnssView view;
    view.FeedLine(line.data(), line.size());
    EXPECT_EQ(RecordSky(session.record()), RecordSky(alone));
    EXPECT_EQ(ViewSky(session.view()), ViewSky(view));
  }
}

// A GSA's DOPs are not read as integers; the satellites before them are,
// however many: the last of sixteen used satellites is marked used as when
// the view reads the lines alone.
TEST(ReceiverSession, GsaWithMoreThanTwelveSatellites) {
  const std::vector<std::string> lines = {
      Sentence("GPGSV,2,1,08,09,10,100,41,10,11,101,42,11,12,102,43,12,13,103,44"),
      Sentence("GPGSV,2,2,08,13,14,104,45,14,15,105,46,15,16,106,47,16,17,107,48"),
      Sentence("GPGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,13,14,15,16,2.0,1.0,1.7"),
      Sentence("GPGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,13,14,15,16,2.0,1.0,1.7,1"),
  };
  for (const std::size_t gsa : {2, 3}) {
    session::ReceiverSession session;
    gnss::GnssView view;
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}, gsa}) {
      const std::string bytes = lines[i] + "\r\n";
      session.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1);
      view.FeedLine(lines[i].data(), lines[i].size());
    }
    SCOPED_TRACE(lines[gsa]);
    EXPECT_EQ(ViewSky(session.view()), ViewSky(view));
    EXPECT_NE(ViewSky(session.view()).find("G16 17 107 used"), std::string::npos) << ViewSky(session.view());
  }
}

TEST(ReceiverSession, BinaryFramesBetweenLines) {
  // MON-VER poll and NAV-EOE (ublox-zed-f9r.log), and a UBX frame whose
  // payload reads like a line, which the NMEA-only assembly took for one.
  const std::string monVer("\xB5\x62\x0A\x04\x00\x00\x0E\x34", 8);
  const std::string eoe("\xB5\x62\x01\x61\x04\x00\x50\x70\xBC\x1E\x00\xED", 12);
  std::string textual = "\xB5\x62\x02\x13\x0B\x00\n$GPTXT,x\r\n"s;
  uint8_t a = 0, b = 0;
  for (std::size_t i = 2; i < textual.size(); ++i) b = static_cast<uint8_t>(b + (a = static_cast<uint8_t>(a + textual[i])));
  textual += std::string{static_cast<char>(a), static_cast<char>(b)};
  const std::string nmea = Epoch("120000.00", Fix::ThreeD);
  const std::size_t gsa = nmea.find("$GPGSA");
  const std::string stream = monVer + nmea.substr(0, gsa) + eoe + textual + nmea.substr(gsa);
  for (std::size_t read : {1, 9, 4096}) {
    SCOPED_TRACE(read);
    testkit::ZeroedRecord framed, plain;
    testkit::ReceivePath withFrames(framed.sat), without(plain.sat);
    withFrames.Feed(stream, read);
    without.Feed(nmea, read);
    EXPECT_EQ(withFrames.frames, (std::vector<std::string>{monVer, eoe, textual}));
    EXPECT_EQ(withFrames.lines, without.lines);
    EXPECT_EQ(withFrames.dispatched, without.dispatched);
    EXPECT_TRUE(framed == plain);
    const measure::LinkHealthSnapshot h = withFrames.session().health().Snapshot();
    EXPECT_EQ(h.binaryFrames, 3u);
    EXPECT_EQ(h.noiseBytes, 0u);
    EXPECT_EQ(h.lines, without.lines.size());
  }
}

// A frame header the input ends after holds the bytes behind it until the
// frame could be complete: Finish reads them as any others, and a new
// session forgets them.
TEST(ReceiverSession, FinishAndNewSessionReleaseAHeldFrame) {
  const std::string header("\xB5\x62\x01\x07\x5C\x00", 6);  // a NAV-PVT's 92 bytes to come
  const std::string rmc = Sentence("GPRMC,120000.00,A,4807.038,N,01131.000,E,0.0,0.0,151226,,,A");
  ASSERT_LT(rmc.size(), 92u + 2);
  CSatellite record;
  testkit::ReceivePath path(record);
  path.Feed(header + rmc);
  EXPECT_TRUE(path.lines.empty());
  path.Finish();
  EXPECT_EQ(path.lines, std::vector<std::string>{rmc.substr(0, rmc.size() - 2)});
  EXPECT_EQ(record.rmcValid, 1);
  EXPECT_EQ(path.session().health().Snapshot().noiseBytes, header.size());

  path.Feed(header);
  path.session().NewSession();
  path.Feed(rmc);
  EXPECT_EQ(path.lines.size(), 2u);
  EXPECT_EQ(record.rmcValid, 1);
  EXPECT_EQ(path.session().health().Snapshot().noiseBytes, 0u);
}

}  // namespace
