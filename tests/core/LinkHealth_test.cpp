// Link health counted on a crafted byte stream through the receiver
// session: noise, checksum rejects, sentences without a checksum, lines too
// long, missed epochs, per-kind rates and the line's load.
#include "measure/LinkHealth.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "TestKit.h"
#include "frame/Framer.h"
#include "session/ReceiverSession.h"

namespace {

using measure::LinkHealth;
using testkit::Sentence;

std::string Gga(const char* time) {
  return Sentence(std::string("GPGGA,") + time + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
}
std::string Rmc(const char* time) {
  return Sentence(std::string("GNRMC,") + time + ",A,4807.038,N,01131.000,E,0.0,0.0,151226,,,A");
}

class Counting : public session::SessionObserver {
 public:
  void LineCompleted(const char*, std::size_t) override { ++lines; }
  void Noise(std::size_t count) override { noise += count; }
  void LineTooLong() override { ++tooLong; }
  int lines = 0;
  std::size_t noise = 0;
  int tooLong = 0;
};

struct Feed {
  session::ReceiverSession session;
  const LinkHealth& health = session.health();
  Counting next;
  Feed() { session.SetObserver(&next); }
  void SetBaud(int baud) { session.SetBaud(baud); }
  void Chunk(const std::string& bytes, double now) {
    session.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now);
  }
};

TEST(LinkHealth, CountsWhatTheLineCarries) {
  Feed feed;
  std::string wrong = Gga("120001.00");
  wrong[wrong.size() - 3] = wrong[wrong.size() - 3] == '0' ? '1' : '0';  // checksum off by one digit
  const std::string tooLong = "$GPTXT," + std::string(1100, 'A') + "\r\n";
  const std::string stream = "ab\r\n" + Gga("120000.00") + wrong + "$PSRF150,1\r\n" + tooLong +
                             "\n" + Rmc("120000.00") + "$GPGSV,1,1,00";  // unfinished at the end
  feed.Chunk(stream, -1);
  const measure::LinkHealthSnapshot s = feed.health.Snapshot();
  EXPECT_EQ(s.lines, 4u);  // the too-long and the unfinished line are not lines
  EXPECT_EQ(s.rejected, 1u);
  EXPECT_EQ(s.noChecksum, 1u);
  EXPECT_EQ(s.tooLong, 1u);
  // "ab\r\n", every byte of the dropped line, the lone line feed.
  const std::size_t noise = 4 + tooLong.size() + 1;
  EXPECT_EQ(s.noiseBytes, noise);
  EXPECT_EQ(s.bytes, stream.size());
  EXPECT_EQ(s.loadPercent, -1);  // no clock, no baud
  ASSERT_EQ(s.kinds.size(), 3u);
  EXPECT_EQ(s.kinds[0].name, "GPGGA");
  EXPECT_EQ(s.kinds[0].count, 2u);
  EXPECT_EQ(s.kinds[0].rejected, 1u);
  EXPECT_EQ(s.kinds[1].name, "PSRF150");
  EXPECT_EQ(s.kinds[2].name, "GNRMC");
  // The session's observer sees the same events.
  EXPECT_EQ(feed.next.lines, 4);
  EXPECT_EQ(feed.next.noise, noise);
  EXPECT_EQ(feed.next.tooLong, 1);
}

// The framer's events counted as the receive path counts them.
struct FramedHealth : frame::FrameSink {
  CSatellite record;
  LinkHealth health;
  nmea::EpochClock clock;
  frame::Framer framer{{record.lineActive, record.lineLength, record.lineBuf, CSatellite::LineCapacity}};
  void Line(const char* line, std::size_t length) override {
    nmea::LineScan scan;
    nmea::ScanLine(line, length, scan, length);
    if (clock.Line(line, scan, -1)) health.Epoch(clock.Current());
    health.Line(line, length, scan);
  }
  void Binary(const frame::BinaryFrame&) override { health.BinaryFrame(); }
  void Noise(std::size_t count) override { health.Noise(count); }
  void LineTooLong() override { health.TooLong(); }
  void LineCut(std::size_t) override { health.LineCut(); }
};

// Every byte of a line too long is noise whatever the read size; a line
// cut off by a new '$', text after a correct checksum and binary frames
// are counted.
TEST(LinkHealth, FramedCountsDoNotDependOnReadSize) {
  const std::string tooLong = "$GPTXT," + std::string(6000, 'A') + "\r\n";
  std::string trailing = Gga("120001.00");
  trailing.insert(trailing.size() - 2, " xyz");
  const std::string ubx("\xB5\x62\x0A\x04\x00\x00\x0E\x34", 8);  // a MON-VER poll
  const std::string stream = "ab" + tooLong + "$GPGSV,1,1" + Gga("120000.00") + trailing + ubx +
                             "\r\n" + Rmc("120002.00");
  for (std::size_t read : {1, 7, 100, 1000, 4096}) {
    SCOPED_TRACE(read);
    FramedHealth f;
    for (std::size_t at = 0; at < stream.size(); at += read) {
      const std::size_t n = std::min(read, stream.size() - at);
      f.health.Chunk(n, -1);
      f.framer.Feed(reinterpret_cast<const uint8_t*>(stream.data()) + at, n, f);
    }
    const measure::LinkHealthSnapshot s = f.health.Snapshot();
    EXPECT_EQ(s.noiseBytes, 2 + tooLong.size() + 2);
    EXPECT_EQ(s.tooLong, 1u);
    EXPECT_EQ(s.cutLines, 1u);
    EXPECT_EQ(s.trailingText, 1u);
    EXPECT_EQ(s.binaryFrames, 1u);
    EXPECT_EQ(s.lines, 3u);
    EXPECT_EQ(s.rejected, 0u);  // the gate's verdict on the trailing text is unchanged
    EXPECT_EQ(s.epochs, 3u);
  }
}

// The session counts a line cut off by a new '$' as the framer does,
// whatever the read size.
TEST(LinkHealth, CutLinesCountedThroughTheSession) {
  const std::string stream = "$GPGSV,1,1" + Gga("120000.00") + "$GPG" + Rmc("120001.00");
  for (std::size_t read : {1, 5, 4096}) {
    SCOPED_TRACE(read);
    Feed feed;
    for (std::size_t at = 0; at < stream.size(); at += read) feed.Chunk(stream.substr(at, read), -1);
    const measure::LinkHealthSnapshot s = feed.health.Snapshot();
    EXPECT_EQ(s.cutLines, 2u);
    EXPECT_EQ(s.lines, 2u);
    EXPECT_EQ(feed.next.lines, 2);
  }
}

TEST(LinkHealth, MissedEpochsFollowTheReceiversOwnRate) {
  struct Case {
    const char* name;
    std::vector<const char*> times;
    uint64_t epochs, missed;
    double rateHz;
  };
  const Case cases[] = {
      {"steady 1 Hz", {"235958", "235959", "000000", "000001"}, 4, 0, 1},
      {"one lost", {"120000", "120001", "120003", "120004"}, 4, 1, 1},
      {"lost before the rate is known", {"120000", "120003", "120004"}, 3, 2, 1},
      {"5 Hz with a gap", {"120000.0", "120000.2", "120000.4", "120001.0"}, 4, 2, 5},
      {"10 Hz", {"120000.00", "120000.10", "120000.20"}, 3, 0, 10},
      {"time set backwards", {"120010", "120011", "080000", "080001"}, 4, 0, 1},
      {"time jumps an hour", {"120000", "120001", "130001", "130002"}, 4, 0, 1},
      {"empty and bad times", {"120000", "", "12a000", "120001"}, 2, 0, 1},
      // One stamp 10 ms before the next second's: the rate stays 1 Hz, no
      // epoch is lost.
      {"one early stamp",
       {"120000", "120001", "120002", "120003", "120004", "120005", "120005.99", "120006",
        "120007", "120008", "120009", "120010"},
       12, 0, 1},
      {"one late stamp", {"120000", "120001", "120002.4", "120003", "120004", "120005"}, 6, 0, 1},
      // Receivers that stamp their epochs a few ms apart around the second.
      {"jittered stamps",
       {"120000.00", "120001.00", "120001.99", "120003.00", "120004.00", "120006.00", "120007.00"},
       7, 1, 1},
      {"gap of one and a half steps", {"120000", "120001", "120002", "120003.5", "120004.5"}, 5, 0, 1},
      {"10 Hz losing three", {"120000.0", "120000.1", "120000.2", "120000.3", "120000.7", "120000.8"},
       6, 3, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Feed feed;
    for (const char* t : c.times) feed.Chunk(Gga(t) + Rmc(t), -1);
    const measure::LinkHealthSnapshot s = feed.health.Snapshot();
    EXPECT_EQ(s.epochs, c.epochs);
    EXPECT_EQ(s.epochsMissed, c.missed);
    EXPECT_DOUBLE_EQ(s.epochRateHz, c.rateHz);
  }
}

TEST(LinkHealth, RatesAndLoadFromTheHostClock) {
  Feed feed;
  feed.SetBaud(4800);
  // Five GGA and one GSA per second, read once a second for 11 reads.
  std::size_t bytes = 0, firstChunk = 0;
  for (int second = 0; second <= 10; ++second) {
    std::string chunk;
    for (int i = 0; i < 5; ++i) {
      char t[16];
      std::snprintf(t, sizeof t, "1200%02d.%d", second, i * 2);
      chunk += Gga(t);
    }
    chunk += Sentence("GPGSA,A,3,01,02,03,04,,,,,,,,,2.0,1.0,1.7");
    if (second == 0) firstChunk = chunk.size();
    bytes += chunk.size();
    feed.Chunk(chunk, 50.0 + second);
  }
  const measure::LinkHealthSnapshot s = feed.health.Snapshot();
  EXPECT_DOUBLE_EQ(s.seconds, 10.0);
  ASSERT_EQ(s.kinds.size(), 2u);
  EXPECT_DOUBLE_EQ(s.kinds[0].rateHz, 5.0);  // the first read's lines came before the clock started
  EXPECT_DOUBLE_EQ(s.kinds[1].rateHz, 1.0);
  EXPECT_DOUBLE_EQ(s.bytesPerSecond, static_cast<double>(bytes - firstChunk) / 10.0);
  EXPECT_DOUBLE_EQ(s.loadPercent, s.bytesPerSecond / 480.0 * 100.0);
  EXPECT_DOUBLE_EQ(s.epochRateHz, 5.0);
}

TEST(LinkHealth, WithoutAClockRatesFollowTheReceiversTime) {
  Feed feed;
  for (const char* t : {"120000", "120001", "120002", "120003"}) feed.Chunk(Gga(t) + Gga(t), -1);
  const measure::LinkHealthSnapshot s = feed.health.Snapshot();
  EXPECT_DOUBLE_EQ(s.seconds, 4.0);
  ASSERT_EQ(s.kinds.size(), 1u);
  EXPECT_DOUBLE_EQ(s.kinds[0].rateHz, 2.0);
  EXPECT_EQ(s.bytesPerSecond, 0);
}

TEST(LinkHealth, KindsBeyondTheTableCountAsOther) {
  Feed feed;
  for (int i = 0; i < LinkHealth::MaxKinds + 5; ++i) feed.Chunk("$PXYZ" + std::to_string(i) + ",1\r\n", -1);
  const measure::LinkHealthSnapshot s = feed.health.Snapshot();
  ASSERT_EQ(s.kinds.size(), static_cast<std::size_t>(LinkHealth::MaxKinds + 1));
  EXPECT_EQ(s.kinds.back().name, "other");
  EXPECT_EQ(s.kinds.back().count, 5u);
  EXPECT_EQ(s.lines, static_cast<uint64_t>(LinkHealth::MaxKinds + 5));
}

// Names are told by their bytes and their length: an address holding a
// NUL, or anything but letters and digits, counts under one kind of
// malformed addresses and leaves the table to the real kinds.
TEST(LinkHealth, MalformedAddressesCountInOneKind) {
  Feed feed;
  std::string stream;
  for (int i = 0; i < LinkHealth::MaxKinds; ++i) stream += std::string("$\0,1\r\n", 6);
  stream += std::string("$GP\0GA,1\r\n", 10) + "$,1\r\n" + "$G-GGA,1\r\n" + "$*00\r\n";
  stream += Gga("120000") + Rmc("120000");
  feed.Chunk(stream, -1);
  const measure::LinkHealthSnapshot s = feed.health.Snapshot();
  ASSERT_EQ(s.kinds.size(), 3u);
  EXPECT_EQ(s.kinds[0].name, LinkHealth::MalformedName);
  EXPECT_EQ(s.kinds[0].count, static_cast<uint64_t>(LinkHealth::MaxKinds + 4));
  EXPECT_EQ(s.kinds[1].name, "GPGGA");
  EXPECT_EQ(s.kinds[1].count, 1u);
  EXPECT_EQ(s.kinds[2].name, "GNRMC");
  EXPECT_EQ(s.lines, static_cast<uint64_t>(LinkHealth::MaxKinds + 6));
}

// Names that share a prefix, or differ past the seventh byte, are told
// apart as far as the table keeps them.
TEST(LinkHealth, NamesComparedWithTheirLength) {
  Feed feed;
  feed.Chunk("$GPGS,1\r\n$GPGSA,1\r\n$GPGS,2\r\n$PGRMEXY1,1\r\n$PGRMEXY2,1\r\n", -1);
  const measure::LinkHealthSnapshot s = feed.health.Snapshot();
  ASSERT_EQ(s.kinds.size(), 3u);
  EXPECT_EQ(s.kinds[0].name, "GPGS");
  EXPECT_EQ(s.kinds[0].count, 2u);
  EXPECT_EQ(s.kinds[1].name, "GPGSA");
  EXPECT_EQ(s.kinds[2].name, "PGRMEXY");  // the first seven bytes
  EXPECT_EQ(s.kinds[2].count, 2u);
}

// Addresses that are no address (a NUL, a space, lower case, nothing) fill
// one kind, so the sentences that follow keep their own kinds.
TEST(LinkHealth, EveryMalformedAddressCountsAsInvalid) {
  Feed feed;
  const std::string malformed[] = {std::string("$\0,1", 4), std::string("$GP\0GA,1", 8), "$,1", "$gpgga,1",
                                   "$GP GA,1", std::string("$\0\0,1", 5)};
  std::string stream;
  for (int round = 0; round < 8; ++round)
    for (const std::string& line : malformed) stream += line + "\r\n";
  for (const char* body : {"GPGGA,120000,,,,,0,00,,,M,,M,,", "GPRMC,120000,V,,,,,,,150305,,"})
    stream += testkit::SentenceLine(body) + "\r\n";
  feed.Chunk(stream, -1);
  const measure::LinkHealthSnapshot s = feed.health.Snapshot();
  std::map<std::string, uint64_t> counts;
  for (const auto& kind : s.kinds) counts[kind.name] += kind.count;
  EXPECT_EQ(counts, (std::map<std::string, uint64_t>{{"invalid", 48}, {"GPGGA", 1}, {"GPRMC", 1}}));
}

}  // namespace
