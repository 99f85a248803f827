// The record's lines and their dispatch, through the receive path (the
// framer assembles lines in the record's line state).
#include "nmea/Dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReceivePath.h"
#include "TestKit.h"

namespace {

using Recorder = testkit::ReceivePath;

using testkit::SentenceLine;

TEST(LineAssembly, FramingTable) {
  struct Case {
    const char* name;
    std::vector<std::string> ticks;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF ends a line; CR dropped", {"$GPGGA,1*5A\r\n"}, {"$GPGGA,1*5A"}},
      {"LF alone loses the last character", {"$GPGGA,1*5A\n"}, {"$GPGGA,1*5"}},
      {"split over two ticks", {"$GPGSA,A,3", ",04*3B\r\n"}, {"$GPGSA,A,3,04*3B"}},
      {"new $ drops the unfinished line", {"$GPGGA,12$GPRMC,1\r\n"}, {"$GPRMC,1"}},
      {"bytes before the first $ ignored", {"xx\r\n,,\n$A\r\n"}, {"$A"}},
      {"$ then LF gives an empty line", {"$\n"}, {""}},
      {"LF outside a line ignored", {"\n\n\n"}, {}},
      {"NUL kept inside the line", {std::string("$GPRMC,1\0x2\r\n", 13)},
       {std::string("$GPRMC,1\0x2", 11)}},
      {"several lines in one tick", {"$A\r\n$B\r\n$C"}, {"$A", "$B"}},
  };
  for (const auto& c : cases) {
    CSatellite sat;
    Recorder sink(sat);
    for (const auto& t : c.ticks) sink.Feed(t);
    EXPECT_EQ(sink.lines, c.lines) << c.name;
  }
}

TEST(LineAssembly, LineStateSurvivesTicksAndIsClearedAfterEachLine) {
  CSatellite sat;
  Recorder sink(sat);
  sink.Feed("$GPGLL,48");
  EXPECT_EQ(sat.lineActive, 1);
  EXPECT_EQ(sat.lineLength, 9);
  sink.Feed("07\r\n");
  EXPECT_EQ(sat.lineActive, 0);
  EXPECT_EQ(sat.lineLength, 0);
  for (char c : sat.lineBuf) ASSERT_EQ(c, 0);
}

TEST(LineAssembly, OverlongLineIsDroppedWhole) {
  CSatellite sat;
  Recorder sink(sat);
  const std::string longest = "$" + std::string(1022, 'a') + "\r\n";  // 1023 after '$'
  sink.Feed(longest);
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0].size(), 1023u);
  sink.Feed("$" + std::string(1023, 'b') + "\r\n");  // 1024 after '$'
  sink.Feed("$" + std::string(100000, 'c') + "\n$OK\r\n");
  ASSERT_EQ(sink.lines.size(), 2u);
  EXPECT_EQ(sink.lines[1], "$OK");
}

TEST(Dispatch, KindsChecksumGateAndFlags) {
  struct Case {
    std::string line;
    nmea::Dispatch expected;
  } cases[] = {
      {SentenceLine("GPGGA,1,2"), nmea::Dispatch::GGA},
      {SentenceLine("GPGSA,A,3"), nmea::Dispatch::GSA},
      {SentenceLine("GPGSV,1,1,00"), nmea::Dispatch::GSV},
      {SentenceLine("GPRMC,1,A"), nmea::Dispatch::RMC},
      {"$GPRMC,1,A", nmea::Dispatch::RMC},          // no checksum: decoded
      {"$GPRMC,1,A*", nmea::Dispatch::RMC},         // '*' without digits
      {"$GPRMC,1,A*ZZ", nmea::Dispatch::RMC},       // not hex
      {"$GPRMC,1,A*00", nmea::Dispatch::Rejected},  // wrong checksum
      {SentenceLine("GNGGA,1"), nmea::Dispatch::NotDecoded},
      {SentenceLine("GPGLL,1"), nmea::Dispatch::NotDecoded},
      {"$GPGG", nmea::Dispatch::NotDecoded},
      // A NUL adds nothing to the XOR: a checksum cannot vouch for the line.
      {SentenceLine(std::string("GPRMC,12\0\0\0,A", 13)), nmea::Dispatch::Rejected},
      {std::string("$GPRMC,12\0\0\0,A*17", 17), nmea::Dispatch::Rejected},
      {SentenceLine("GPRMC,1,A") + std::string(1, '\0'), nmea::Dispatch::Rejected},
      {std::string("$GPRMC,1,A\0", 11), nmea::Dispatch::RMC},  // no checksum: decoded
  };
  for (const auto& c : cases) {
    CSatellite sat;
    Recorder sink(sat);
    sink.Feed(c.line + "\r\n");
    ASSERT_EQ(sink.dispatched.size(), 1u) << c.line;
    EXPECT_EQ(sink.dispatched[0], c.expected) << c.line;
    const int seen = sat.ggaSeen + sat.gsaSeen + sat.gsvSeen + sat.rmcSeen;
    const bool decoded = c.expected != nmea::Dispatch::NotDecoded &&
                         c.expected != nmea::Dispatch::Rejected;
    EXPECT_EQ(seen, decoded ? 1 : 0) << c.line;
  }
}

TEST(Dispatch, LowerCaseChecksumDigitsAccepted) {
  std::string line;
  for (int k = 0; k < 100 && line.find_first_of("ABCDEF", line.find('*')) == std::string::npos; ++k)
    line = SentenceLine("GPGSA,A," + std::to_string(k));
  ASSERT_NE(line.find_first_of("ABCDEF", line.find('*')), std::string::npos);
  for (std::size_t i = line.find('*'); i < line.size(); ++i)
    line[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
  CSatellite sat;
  Recorder sink(sat);
  sink.Feed(line + "\r\n");
  EXPECT_EQ(sink.dispatched.at(0), nmea::Dispatch::GSA);
}

}  // namespace
