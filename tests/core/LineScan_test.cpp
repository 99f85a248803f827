// The one-pass line scan: the same field table as ScanFields and the same
// checksum state as CheckLine, whatever the line holds and wherever it ends
// within a block.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "TestKit.h"
#include "nmea/Checksum.h"
#include "nmea/FieldTable.h"
#include "nmea/LineScan.h"

namespace {

using testkit::SentenceLine;

// Scans line as the receive path does (whole blocks of a zeroed buffer) and
// as any other caller does (not a byte past the line), and checks both
// against the separate field scan and checksum gate.
void ExpectAsSeparateScans(const std::string& line) {
  nmea::FieldTable fields;
  nmea::ScanFields(line.data(), line.size(), fields);
  const nmea::ChecksumState checksum = nmea::CheckLine(line.data(), line.size());
  char buffer[1024] = {};
  ASSERT_LT(line.size(), sizeof buffer);
  std::memcpy(buffer, line.data(), line.size());
  std::memset(buffer + line.size(), ',', sizeof buffer - line.size());  // beyond: ignored
  for (const std::size_t readable : {sizeof buffer, line.size()}) {
    const std::string copy = line;  // nothing readable past its end
    const char* text = readable == line.size() ? copy.data() : buffer;
    nmea::LineScan s;
    nmea::ScanLine(text, line.size(), s, readable);
    const std::string where = "\"" + line + "\" readable " + std::to_string(readable);
    ASSERT_EQ(s.checksum, checksum) << where;
    ASSERT_EQ(s.fields.length, fields.length) << where;
    ASSERT_EQ(s.fields.count, fields.count) << where;
    for (int k = 0; k <= fields.count; ++k) ASSERT_EQ(s.fields.start[k], fields.start[k]) << where << k;
    const std::size_t star = line.find('*');
    EXPECT_EQ(s.star, star == std::string::npos ? line.size() : star) << where;
    const std::size_t nul = line.find('\0');
    EXPECT_EQ(s.firstNul, nul == std::string::npos ? line.size() : nul) << where;
  }
}

TEST(LineScan, FieldsStarNulAndChecksum) {
  const std::string body = "GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000";
  const std::string gga = "$" + body;
  const std::string cases[] = {
      SentenceLine(body),
      SentenceLine(body).substr(0, gga.size() + 2),  // one hex digit only
      gga + "*7c",                                    // lower case, and right
      gga + "*00",
      gga + "*G0",
      gga,
      SentenceLine("GPGSA,A,3" + std::string(45, ',')),  // more commas than fields
      SentenceLine(std::string("GPRMC,1,\0,2", 11)),      // a NUL hidden from the XOR
      std::string("$GPRMC,1,\0,2", 12),
      "GPGGA,1,2*00",
      "*",
      "$*",
      "",
      ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,*",
  };
  for (const auto& line : cases) ExpectAsSeparateScans(line);
  // A line ending anywhere within a block, and its '*' anywhere in one.
  for (std::size_t n = 6; n < 40; ++n) {
    std::string body = "GPGSV";
    while (body.size() + 1 < n) body += (body.size() + 1) % 3 ? '7' : ',';
    ExpectAsSeparateScans(SentenceLine(body));
    ExpectAsSeparateScans("$" + body);
  }
}

TEST(LineScan, RandomLinesAgreeWithTheSeparateScans) {
  static constexpr char kAlphabet[] = ",,,,**$0123456789ABCDEFabcdef.-GP \0";
  std::mt19937 rng(20251215);
  for (int n = 0; n < 20000; ++n) {
    std::string line = n % 2 ? "$" : "";
    const std::size_t length = rng() % 300;
    while (line.size() < length) line += kAlphabet[rng() % (sizeof kAlphabet - 1)];
    if (n % 3 == 0 && line[0] == '$') line = SentenceLine(line.substr(1, line.find('*') - 1));
    ExpectAsSeparateScans(line);
  }
}

}  // namespace
