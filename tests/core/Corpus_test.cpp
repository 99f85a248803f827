// Captures from real receivers through the receive path, tick by tick:
// nothing may fault, and the record after the last byte holds the values
// read by hand from the end of each capture.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <string>
#include <vector>

#include "ReceivePath.h"
#include "TestKit.h"
#include "nmea/Dispatch.h"

namespace {

struct Replayed {
  CSatellite record;
  std::vector<std::string> lines;
  int decoded = 0;  // lines the record decoded
};

// The capture through the receive path in reads of 4096 bytes, then its end.
Replayed ReplayCapture(const std::string& file) {
  Replayed out;
  testkit::ReceivePath path(out.record);
  path.Feed(testkit::ReadFile(file), 4096);
  path.Finish();
  out.lines = path.lines;
  for (nmea::Dispatch d : path.dispatched)
    out.decoded += d != nmea::Dispatch::NotDecoded && d != nmea::Dispatch::Rejected;
  return out;
}

std::string Capture(const char* name) { return std::string(FIXORA_CORPUS_DIR) + "/" + name; }

TEST(RealCaptures, EveryCapturePassesTheReceivePath) {
  ASSERT_TRUE(std::filesystem::is_directory(FIXORA_CORPUS_DIR)) << FIXORA_CORPUS_DIR;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(FIXORA_CORPUS_DIR)) {
    if (entry.path().extension() != ".log") continue;
    ++files;
    const Replayed replayed = ReplayCapture(entry.path().string());
    const CSatellite& sat = replayed.record;
    const bool binaryOnly = entry.path().filename() == "bu303b-nofix.log";
    EXPECT_EQ(replayed.decoded > 0, !binaryOnly) << entry.path();
    for (int i = 0; i < CSatellite::Slots; ++i) EXPECT_LE(sat.satStatus[i], 3) << entry.path();
    EXPECT_EQ(sat.lineActive == 0, sat.lineLength == 0) << entry.path();
  }
  EXPECT_GT(files, 0);
}

TEST(RealCaptures, SirfFourWithFixInTheSouthEast) {
  ASSERT_TRUE(std::filesystem::exists(Capture("bu353s4.log")));
  const CSatellite s = ReplayCapture(Capture("bu353s4.log")).record;
  EXPECT_EQ(s.utcHour, 3);
  EXPECT_EQ(s.utcMinute, 7);
  EXPECT_EQ(s.utcSecond, 43);
  EXPECT_EQ(s.day, 31);
  EXPECT_EQ(s.month, 12);
  EXPECT_EQ(s.year, 14);
  EXPECT_EQ(s.rmcValid, 1);
  EXPECT_DOUBLE_EQ(s.latRaw, -3747.0877);
  EXPECT_DOUBLE_EQ(s.lonRaw, 17518.8941);
  EXPECT_NEAR(s.latDeg, -37.784795, 1.5e-6);
  EXPECT_NEAR(s.lonDeg, 175.314901, 1.5e-6);
  EXPECT_EQ(s.satsUsed, 7);
  EXPECT_DOUBLE_EQ(s.altitude, 60.2);
  EXPECT_DOUBLE_EQ(s.geoidSep, 23.7);
  EXPECT_EQ(s.fixType, '3');
  EXPECT_EQ(s.usedCount, 7);
  EXPECT_DOUBLE_EQ(s.vdop, 1.6);
  EXPECT_EQ(s.satsInView, 12);
}

TEST(RealCaptures, SirfTwoWithoutFixAndACutOffLastLine) {
  ASSERT_TRUE(std::filesystem::exists(Capture("holux-gm-210.log")));
  const CSatellite s = ReplayCapture(Capture("holux-gm-210.log")).record;
  EXPECT_EQ(s.utcHour, 1);
  EXPECT_EQ(s.utcMinute, 25);
  EXPECT_EQ(s.utcSecond, 29);
  EXPECT_EQ(s.day, 5);
  EXPECT_EQ(s.month, 4);
  EXPECT_EQ(s.year, 5);
  EXPECT_EQ(s.rmcValid, 0);
  EXPECT_DOUBLE_EQ(s.latRaw, 4131.7353);
  EXPECT_DOUBLE_EQ(s.lonRaw, -9336.8150);
  EXPECT_EQ(s.fixType, '1');
  EXPECT_EQ(s.usedCount, 0);
  EXPECT_DOUBLE_EQ(s.pdop, 50.0);
  // The capture ends in a GGA cut after "50." and a line feed: its fields
  // from the altitude on are absent.
  EXPECT_EQ(s.satsUsed, 0);
  EXPECT_DOUBLE_EQ(s.altitude, 0.0);
  EXPECT_DOUBLE_EQ(s.geoidSep, 0.0);
}

TEST(RealCaptures, MediatekWithSixDecimalPositionsAndSatellitesWithoutPlace) {
  ASSERT_TRUE(std::filesystem::exists(Capture("mtk-3301.log")));
  const CSatellite s = ReplayCapture(Capture("mtk-3301.log")).record;
  EXPECT_EQ(s.utcSecond, 39);
  EXPECT_DOUBLE_EQ(s.latRaw, 5212.981832);
  EXPECT_DOUBLE_EQ(s.lonRaw, 653.104686);
  EXPECT_NEAR(s.latDeg, 52.216363, 1.5e-6);
  EXPECT_NEAR(s.lonDeg, 6.885078, 1.5e-6);
  EXPECT_NEAR(s.speedKmh, 0.205 * 1.852, 1e-9);
  EXPECT_EQ(s.fixType, '2');
  EXPECT_EQ(s.usedCount, 3);
  EXPECT_EQ(s.satsInView, 11);
  EXPECT_EQ(s.prn[0], 8);
  EXPECT_EQ(s.elevation[0], 63);
  EXPECT_EQ(s.azimuth[0], 65);
  EXPECT_EQ(s.snr[0], 50);
  EXPECT_EQ(s.satStatus[0], 3);  // PRN 8 is used in the fix
  EXPECT_EQ(s.prn[8], 15);
  EXPECT_EQ(s.elevation[8], 0);
  EXPECT_EQ(s.snr[8], 45);
  EXPECT_EQ(s.satStatus[8], 1);
  EXPECT_EQ(s.prn[11], 0);  // beyond the eleven in view: cleared
}

// A cold-boot capture with NUL bytes inside a $GPRMC: the line reaches the
// sink whole, as received, and (without a checksum) is still decoded.
TEST(RealCaptures, NulBytesStayInsideTheirLine) {
  const std::string path = Capture("gp-320fw-2019-04-07-coldboot.log");
  const std::vector<std::string> all = ReplayCapture(path).lines;
  const std::string bytes = testkit::ReadFile(path);
  const std::size_t nul = bytes.find('\0');
  ASSERT_NE(nul, std::string::npos);
  const std::size_t begin = bytes.rfind('$', nul);
  const std::string received = bytes.substr(begin, bytes.find("\r\n", nul) - begin);
  ASSERT_EQ(received.rfind("$GPRMC,000346.03,A,4808", 0), 0u);
  const auto found = std::find(all.begin(), all.end(), received);
  EXPECT_NE(found, all.end()) << "no completed line equals the " << received.size()
                                   << " bytes received";
}

}  // namespace
