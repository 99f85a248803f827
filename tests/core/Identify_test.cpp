/*
 * Tests protocol::Identifier by feeding it bytes in chunks through Feed and reading Result().
 * Checks cover Describe() text, Found(), per-kind Frames() counts and the noise count. Inputs are
 * real captures with their '#' header lines removed, small frames built from hex, and NMEA
 * sentences that exercise the epoch-rate rule. Chunk sizes vary, so frames split across Feed calls
 * and the result must not depend on where the splits fall.
 */
#include "protocol/Identify.h"

#include <gtest/gtest.h>

#include <string>

#include "TestKit.h"

namespace {

using protocol::Kind;

// A capture's bytes after its '#' header lines.
std::string CaptureBody(const char* name) {
  const std::string all = testkit::ReadFile(std::string(FIXORA_CORPUS_DIR) + "/" + name);
  std::size_t at = 0;
  while (at < all.size() && all[at] == '#') at = all.find('\n', at) + 1;
  return all.substr(at);
}

std::string FromHex(const char* hex) {
  std::string bytes;
  // Reads pairs of hex digits after skipping spaces. A single leftover digit at the end is dropped
  // by the p[1] test.
  for (const char* p = hex; p[0] && p[1]; p += 2) {
    while (*p == ' ') ++p;
    bytes.push_back(static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16)));
  }
  return bytes;
}

protocol::Identification Identify(const std::string& bytes, std::size_t piece = 4096) {
  // A fresh Identifier each call, so no state carries between cases.
  protocol::Identifier id;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    // The last piece may be shorter: 10 bytes in pieces of 3 feed 3, 3, 3 and 1. Empty input makes
    // no Feed call at all.
    const std::string part = bytes.substr(at, piece);
    id.Feed(reinterpret_cast<const uint8_t*>(part.data()), part.size());
  }
  return id.Result();
}

// Real receivers, fed in pieces of odd sizes so that frames break across
// feeds.
TEST(Identify, Captures) {
  struct Case {
    const char* capture;
    const char* described;
    Kind kind;
  } cases[] = {
      {"bu303b-nofix.log", "SiRF binary", Kind::SirfBinary},
      {"ublox-8.log", "NMEA 0183 GN GP GL 1 Hz", Kind::Nmea},
      {"ublox-zed-f9r.log", "NMEA 0183 GN GP GL GA GB 1 Hz + u-blox UBX + RTCM 3", Kind::Ubx},
      {"bu353s4.log", "NMEA 0183 GP 1 Hz", Kind::Nmea},
      {"ublox-neo-m9n-nmea.log", "NMEA 0183 GN GP GL GA GB 1 Hz", Kind::Nmea},
  };
  for (const auto& c : cases) {
    // Pieces of 1 split every frame at every byte. 97 splits them at uneven places.
    for (std::size_t piece : {4096u, 97u, 1u}) {
      const auto id = Identify(CaptureBody(c.capture), piece);
      EXPECT_EQ(id.Describe(), c.described) << c.capture << " in pieces of " << piece;
      // At least two frames of the listed kind must be counted, even where the description names
      // several protocols.
      EXPECT_GT(id.Frames(c.kind), 1u) << c.capture;
    }
  }
  // The u-blox capture starts with a stretch read at the wrong rate.
  EXPECT_GT(Identify(CaptureBody("ublox-8.log")).noise, 100u);
}

TEST(Identify, SmallFramesOfEachKind) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* described;
  } cases[] = {
      {"RTCM 3 station position (1005)",
       FromHex("D300133ED7D30202980EDEEF34B4BD62AC0941986F33360B98"), "RTCM 3"},
      {"the binary set's acknowledgement", FromHex("10020438B3EB1003"), "DLE binary"},
      {"a DLE frame with a doubled DLE in its payload",
       FromHex("1002058E1010019F1003"), "DLE binary"},
      {"UBX ACK-ACK", FromHex("B5620501020006010F38"), "u-blox UBX"},
      {"NMEA without a checksum", "$GPGGA,1,2\r\n", "NMEA 0183 GP"},
      {"RMC and GGA of two epochs at 5 Hz",
       "$GPRMC,235959.80,V,,,,,,,,,,N*74\r\n$GPGGA,235959.80,,,,,0,,,,,,,,*41\r\n"
       "$GPRMC,000000.00,V,,,,,,,,,,N*7D\r\n",
       "NMEA 0183 GP 5 Hz"},
      {"a sentence cut short by the next", "$GPRMC,1$GPGGA,1*XX\r\n", "noise"},
      {"a checksum that does not hold", "$GPGGA,1*00\r\n", "noise"},
      {"a checksum in lower case", "$GPRMC,8*5f\r\n", "NMEA 0183 GP"},
      {"a checksum in mixed case", "$GPGGA,1*4B\r\n$GNRMC,2*4b\r\n", "NMEA 0183 GP GN"},
      {"a lower-case checksum that does not hold", "$GPRMC,8*5e\r\n", "noise"},
      {"a UBX frame with a wrong sum", FromHex("B5620501020006010F39"), "noise"},
      {"SiRF lead with an impossible length", FromHex("A0A2FFFF0000B0B3"), "noise"},
      {"nothing", "", "silence"},
  };
  for (const auto& c : cases) {
    // Pieces of 3 split even these short frames.
    const auto id = Identify(c.bytes, 3);
    EXPECT_EQ(id.Describe(), c.described) << c.what;
    // Found() must be true exactly when the description is neither "noise" nor "silence".
    EXPECT_EQ(id.Found(), std::string(c.described) != "noise" && std::string(c.described) != "silence")
        << c.what;
  }
}

// The rate comes from the receiver's epochs as the epoch clock tells them:
// a GGA, GNS or RMC with a new time, one step of at most a minute.
TEST(Identify, RateFromTheEpochClock) {
  using testkit::Sentence;
  // Worked steps: 235959.80 to 000000.00 crosses midnight in 0.2 s, giving 5 Hz. Steps of 4 s then
  // 2 s keep the shortest, giving 0.5 Hz. 123320 is 33 min 20 s later and restarts. Minute 61 is
  // out of range.
  struct Case {
    const char* what;
    std::string bytes;
    const char* described;
  } cases[] = {
      {"GGA at 1 Hz", Sentence("GPGGA,120000.00,,,,,0,,,,,,,,") + Sentence("GPGGA,120001.00,,,,,0,,,,,,,,"),
       "NMEA 0183 GP 1 Hz"},
      {"GNS at 10 Hz", Sentence("GNGNS,120000.00,,,,,NN,,,,,,") + Sentence("GNGNS,120000.10,,,,,NN,,,,,,"),
       "NMEA 0183 GN 10 Hz"},
      {"the shortest step of several", Sentence("GPRMC,120000,V,,,,,,,,,,N") +
       Sentence("GPRMC,120004,V,,,,,,,,,,N") + Sentence("GPRMC,120006,V,,,,,,,,,,N"),
       "NMEA 0183 GP 0.5 Hz"},
      {"ZDA alone starts no epoch",
       Sentence("GPZDA,120000.00,15,12,2026,00,00") + Sentence("GPZDA,120001.00,15,12,2026,00,00"),
       "NMEA 0183 GP"},
      {"GLL alone starts no epoch",
       Sentence("GPGLL,,,,,120000.00,V,N") + Sentence("GPGLL,,,,,120001.00,V,N"), "NMEA 0183 GP"},
      {"ZDA between fix sentences is not a step",
       Sentence("GPGGA,120000.00,,,,,0,,,,,,,,") + Sentence("GPZDA,120000.20,15,12,2026,00,00") +
           Sentence("GPGGA,120001.00,,,,,0,,,,,,,,"),
       "NMEA 0183 GP 1 Hz"},
      {"a step longer than a minute restarts the sequence",
       Sentence("GPGGA,120000.00,,,,,0,,,,,,,,") + Sentence("GPGGA,123320.00,,,,,0,,,,,,,,"),
       "NMEA 0183 GP"},
      {"a step back restarts it",
       Sentence("GPGGA,120001.00,,,,,0,,,,,,,,") + Sentence("GPGGA,120000.00,,,,,0,,,,,,,,"),
       "NMEA 0183 GP"},
      {"the same time twice is one epoch",
       Sentence("GPGGA,120000.00,,,,,0,,,,,,,,") + Sentence("GPRMC,120000.00,V,,,,,,,,,,N"),
       "NMEA 0183 GP"},
      {"a time out of range starts no epoch",
       Sentence("GPGGA,120000.00,,,,,0,,,,,,,,") + Sentence("GPGGA,126100.00,,,,,0,,,,,,,,"),
       "NMEA 0183 GP"},
  };
  for (const auto& c : cases) {
    // Pieces of 5 split each sentence across several feeds.
    for (std::size_t piece : {4096u, 5u}) {
      EXPECT_EQ(Identify(c.bytes, piece).Describe(), c.described) << c.what << " in pieces of " << piece;
    }
  }
}

}  // namespace
