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

// The typical step follows the receiver when its rate changes after the
// window of recent steps has filled: 1 Hz for 20 epochs, then 2 Hz, where a
// gap of one second misses one epoch and a second at 1 Hz would have missed
// none.
TEST(LinkHealth, TypicalStepFollowsARateChangeInAFullWindow) {
  Feed feed;
  int ms = 12 * 3'600'000;
  const auto epoch = [&] {
    char t[16];
    std::snprintf(t, sizeof t, "%02d%02d%02d.%03d", ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
    feed.Chunk(Gga(t) + Rmc(t), -1);
  };
  for (int i = 0; i < 20; ++i, ms += 1000) epoch();
  EXPECT_DOUBLE_EQ(feed.health.Snapshot().epochRateHz, 1);
  for (int i = 0; i < 12; ++i, ms += 500) epoch();
  EXPECT_DOUBLE_EQ(feed.health.Snapshot().epochRateHz, 2);
  EXPECT_EQ(feed.health.Snapshot().epochsMissed, 0u);
  ms += 500;  // one epoch missing
  for (int i = 0; i < 3; ++i, ms += 500) epoch();
  const measure::LinkHealthSnapshot s = feed.health.Snapshot();
  EXPECT_EQ(s.epochs, 35u);
  EXPECT_EQ(s.epochsMissed, 1u);
  EXPECT_DOUBLE_EQ(s.epochRateHz, 2);
}

// Missed epochs are lost on the link when the gap that holds them showed
// damage, skipped by the receiver when it was clean; the two make up
// epochsMissed. Gaps come late (the rate known) or early (judged once it
// is), and damage outside the gap does not count against it.
TEST(LinkHealth, MissedEpochsSkippedOrLost) {
  std::string corrupted = Gga("120007");
  corrupted[corrupted.size() - 3] = corrupted[corrupted.size() - 3] == '0' ? '1' : '0';
  const std::string gsv = Sentence("GPGSV,1,1,01,05,17,308,41");
  const std::string cut = "$GPGGA,120007.00,4807.0";  // the rest of the line never came
  const std::string tooLong = "$GPTXT," + std::string(1100, 'A') + "\r\n";
  const std::string noise = "\xff\xfe\x01\r\n";
  struct Case {
    const char* name;
    int gapAfter;          // the epoch after which one or more are missing
    int gapSteps;          // 2: one missed, 3: two
    std::string inGap;     // what the link carried in the gap
    int damageAfter;       // another epoch after which inGap comes instead; -1 none
    uint64_t skipped, lost;
  };
  const Case cases[] = {
      {"clean gap", 6, 2, gsv, -1, 1, 0},
      {"clean gap of two epochs", 6, 3, "", -1, 2, 0},
      {"gap with a corrupted line", 6, 2, corrupted, -1, 0, 1},
      {"gap with a cut line", 6, 3, cut, -1, 0, 2},
      {"gap with a line too long", 6, 2, tooLong, -1, 0, 1},
      {"gap with noise bytes", 6, 2, noise, -1, 0, 1},
      {"early gap with a corrupted line", 1, 2, corrupted, -1, 0, 1},
      {"early clean gap", 1, 2, gsv, -1, 1, 0},
      {"damage an epoch before a clean gap", 6, 2, gsv, 5, 1, 0},
      {"damage without a gap", 6, 1, cut, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Feed feed;
    int second = 0;
    for (int epoch = 0; epoch < 12; ++epoch) {
      char t[16];
      std::snprintf(t, sizeof t, "1200%02d", second);
      std::string bytes = Gga(t) + Rmc(t) + gsv;
      if (epoch == c.gapAfter) bytes += c.inGap;
      if (epoch == c.damageAfter) bytes += cut;
      feed.Chunk(bytes, -1);
      second += epoch == c.gapAfter ? c.gapSteps : 1;
    }
    const measure::LinkHealthSnapshot s = feed.health.Snapshot();
    EXPECT_EQ(s.epochsSkipped, c.skipped);
    EXPECT_EQ(s.epochsLost, c.lost);
    EXPECT_EQ(s.epochsMissed, c.skipped + c.lost);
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

// Bytes read faster than the line's rate carries them (a pseudo-terminal
// has no rate) are flagged, allowing a few percent for the two ends'
// clocks; the load figure itself stays as measured.
TEST(LinkHealth, LoadBeyondTheLineIsFlagged) {
  struct Case {
    int baud;
    std::size_t bytesPerSecond;
    bool faster;
  } cases[] = {
      {4800, 240, false}, {4800, 480, false}, {4800, 500, false},
      {4800, 510, true},  {4800, 4230, true}, {115200, 4230, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytesPerSecond) + " bytes a second at " + std::to_string(c.baud));
    Feed feed;
    feed.SetBaud(c.baud);
    for (int second = 0; second <= 10; ++second) feed.Chunk(std::string(c.bytesPerSecond, 'x'), 100.0 + second);
    const measure::LinkHealthSnapshot s = feed.health.Snapshot();
    EXPECT_DOUBLE_EQ(s.loadPercent, static_cast<double>(c.bytesPerSecond) / (c.baud / 10.0) * 100.0);
    EXPECT_EQ(s.fasterThanLine, c.faster);
    EXPECT_EQ(s.baud, c.baud);
  }
  Feed unknown;  // no rate set: no load, nothing flagged
  for (int second = 0; second <= 2; ++second) unknown.Chunk(std::string(4230, 'x'), 100.0 + second);
  EXPECT_LT(unknown.health.Snapshot().loadPercent, 0);
  EXPECT_FALSE(unknown.health.Snapshot().fasterThanLine);
}

// The Test page's words for the link: who missed the epochs, and a load no
// serial line at that rate carries.
TEST(LinkHealth, TextSaysWhoMissedEpochsAndWhenTheLoadIsNoSerialLines) {
  measure::LinkHealthSnapshot base;
  base.lines = 1200;
  base.rejected = 2;
  base.tooLong = 1;
  base.noiseBytes = 12;
  base.epochs = 120;
  base.epochRateHz = 1;
  struct Case {
    const char* what;
    uint64_t skipped, lost;
    double load;
    int baud;
    bool faster;
    const char* epochs;
    const char* loadText;
  } cases[] = {
      {"nothing missed", 0, 0, 42.4, 4800, false, "epochs 120 at 1.0 Hz, 0 missed", "Load 42 %"},
      {"missed both ways", 1, 2, 99.6, 9600, false,
       "epochs 120 at 1.0 Hz, 3 missed (1 skipped by the receiver, 2 lost on the link)", "Load 100 %"},
      {"a pseudo-terminal", 0, 0, 881.25, 4800, true, "epochs 120 at 1.0 Hz, 0 missed",
       "Load 881 % (faster than 4800 bit/s can carry: not a serial line)"},
      {"load unknown", 4, 0, -1, 0, false,
       "epochs 120 at 1.0 Hz, 4 missed (4 skipped by the receiver, 0 lost on the link)", "Load -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    measure::LinkHealthSnapshot h = base;
    h.epochsSkipped = c.skipped;
    h.epochsLost = c.lost;
    h.epochsMissed = c.skipped + c.lost;
    h.loadPercent = c.load;
    h.baud = c.baud;
    h.fasterThanLine = c.faster;
    EXPECT_EQ(measure::LinkHealthText(h),
              std::string("Link: 1200 lines, 2 rejected, 0 no checksum, 1 too long, 12 noise bytes; ") + c.epochs +
                  "\n" + c.loadText);
  }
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
// apart as far as the table keeps them; a name read from a line too short
// for one 8-byte load is the same kind as from a longer line.
TEST(LinkHealth, NamesComparedWithTheirLength) {
  Feed feed;
  feed.Chunk("$GPGS,1\r\n$GPGSA,1\r\n$GPGS,2\r\n$PGRMEXY1,1\r\n$PGRMEXY2,1\r\n$GPGS,2345678\r\n", -1);
  const measure::LinkHealthSnapshot s = feed.health.Snapshot();
  ASSERT_EQ(s.kinds.size(), 3u);
  EXPECT_EQ(s.kinds[0].name, "GPGS");
  EXPECT_EQ(s.kinds[0].count, 3u);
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
